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

    EditValidator(QLineEdit& edit, bool digitsOnly) : QValidator(&edit), m_bDigitsOnly(digitsOnly)
    {
        // The edit's text() already holds the change being validated, so the
        // length before it is tracked here.
        connect(&edit, &QLineEdit::textChanged, this, [this](const QString& text) { m_acceptedLength = text.size(); });
    }

    void SetLimit(int limit) { m_limit = limit > 0 ? limit : kDefaultLimit; }
    int Limit() const { return m_limit; }

    // The program's text goes in as it is (Qt would run it through validate).
    static void SetTextUnchecked(QLineEdit& edit, const QString& text)
    {
        auto* validator = const_cast<EditValidator*>(dynamic_cast<const EditValidator*>(edit.validator()));
        if (validator != nullptr) {
            validator->m_bUnchecked = true;
        }
        edit.setText(text);
        if (validator != nullptr) {
            validator->m_bUnchecked = false;
        }
    }

    State validate(QString& input, int& pos) const override
    {
        if (m_bUnchecked) {
            return Acceptable;
        }
        if (m_bDigitsOnly) {
            for (const QChar c : input) {
                if (c < u'0' || c > u'9') {
                    return Invalid;
                }
            }
        }
        const qsizetype before = m_acceptedLength;
        const qsizetype allowed = std::max<qsizetype>(m_limit, before);
        if (input.size() > allowed) {
            // Keep what fits of the inserted text; refuse when nothing does.
            const qsizetype excess = input.size() - allowed;
            const qsizetype inserted = input.size() - before;
            if (excess >= inserted || excess > pos) {
                return Invalid;
            }
            input.remove(pos - excess, excess);
            pos -= static_cast<int>(excess);
        }
        return Acceptable;
    }

private:
    qsizetype m_acceptedLength = 0;
    bool m_bUnchecked = false;
    bool m_bDigitsOnly;
    int m_limit = kDefaultLimit;
};

}  // namespace framework::detail
