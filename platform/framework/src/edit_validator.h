// What an edit control accepts from the user: digits only (ES_NUMBER) and a
// text limit. Text set by the program is not checked, and a text longer
// than the limit is kept, never cut: only growing past the limit is refused.
#pragma once

#include <QLineEdit>
#include <QValidator>

namespace framework::detail {

class EditValidator final : public QValidator {
public:
    static constexpr int kDefaultLimit = 32767;

    EditValidator(QLineEdit& edit, bool digitsOnly) : QValidator(&edit), m_edit(edit), m_bDigitsOnly(digitsOnly) {}

    void SetLimit(int limit) { m_limit = limit > 0 ? limit : kDefaultLimit; }
    int Limit() const { return m_limit; }

    State validate(QString& input, int& pos) const override
    {
        if (m_bDigitsOnly) {
            for (const QChar c : input) {
                if (c < u'0' || c > u'9') {
                    return Invalid;
                }
            }
        }
        const qsizetype before = m_edit.text().size();
        if (input.size() > m_limit && input.size() > before) {
            // Keep what fits of the inserted text, as a user would see it cut.
            const qsizetype excess = input.size() - std::max<qsizetype>(m_limit, before);
            const qsizetype start = std::max<qsizetype>(0, pos - excess);
            input.remove(start, pos - start);
            pos = static_cast<int>(start);
            if (input.size() > std::max<qsizetype>(m_limit, before)) {
                return Invalid;
            }
        }
        return Acceptable;
    }

private:
    QLineEdit& m_edit;
    bool m_bDigitsOnly;
    int m_limit = kDefaultLimit;
};

}  // namespace framework::detail
