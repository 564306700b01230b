// Bytes into the root element peek (seeds: the csta_xml corpus). It must
// never read past the input, and where the full decoder reads a message,
// a peek that succeeds names the same root, in a namespace it reads.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <csta/codec.hpp>
#include <csta/namespaces.hpp>
#include <csta/root_peek.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto root = mv::csta::peekRootElement(bytes);
    if (!root) {
        return 0;
    }
    if (root->localName.empty() || root->localName.size() > mv::csta::kMaxPeekedNameLength ||
        root->localName.find(':') != std::string_view::npos) {
        __builtin_trap();
    }
    if (const auto decoded = mv::csta::decode(bytes); decoded.ok()) {
        const std::string_view ns = root->ns;
        const bool ours = ns.empty() || ns == mv::csta::kCstaNamespace || ns == mv::csta::kCstaNamespaceEd3 ||
                          ns == mv::csta::kSessionNamespace;
        if (mv::csta::messageName(*decoded) != root->localName || !ours) {
            __builtin_trap();
        }
    }
    return 0;
}
