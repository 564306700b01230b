/*
 * Counts attention requests per window in one map keyed by widget address. A first request starts
 * from zero, and a lookup adds no entry.
 */
#include "attention.h"

#include <map>

namespace framework::detail {

namespace {

std::map<const QWidget*, int>& Requests()
{
    static std::map<const QWidget*, int> requests;
    return requests;
}

}  // namespace

void NoteAttentionRequest(const QWidget& window) { ++Requests()[&window]; }

int AttentionRequestsFor(const QWidget& window)
{
    const auto found = Requests().find(&window);
    return found != Requests().end() ? found->second : 0;
}

}  // namespace framework::detail
