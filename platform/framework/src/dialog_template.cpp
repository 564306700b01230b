#include <framework/dialog_template.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

#include <cmath>
#include <map>

namespace {

std::map<UINT, DialogTemplate>& Templates()
{
    static std::map<UINT, DialogTemplate> templates;
    return templates;
}

// Metric stand-ins for the classic dialog fonts, best first.
constexpr const char* kSansFamilies[] = {"Liberation Sans", "Arimo", "DejaVu Sans"};

}  // namespace

void RegisterDialogTemplate(DialogTemplate dialogTemplate)
{
    const UINT id = dialogTemplate.id;
    Templates().insert_or_assign(id, std::move(dialogTemplate));
}

const DialogTemplate* FindDialogTemplate(UINT id)
{
    auto it = Templates().find(id);
    return it == Templates().end() ? nullptr : &it->second;
}

std::vector<UINT> RegisteredDialogTemplateIDs()
{
    std::vector<UINT> ids;
    for (const auto& entry : Templates()) {
        ids.push_back(entry.first);
    }
    return ids;
}

DialogBaseUnits DialogFontFor(std::string_view, int pointSize)
{
    // Every template font maps to one installed sans font; the size is the
    // point size at 96 dots per inch, in whole pixels, as the classic
    // bitmap fonts had it (8 pt = 11 px).
    const QStringList installed = QFontDatabase::families();
    QString family = QFont().defaultFamily();
    for (const char* candidate : kSansFamilies) {
        if (installed.contains(QString::fromLatin1(candidate))) {
            family = QString::fromLatin1(candidate);
            break;
        }
    }
    const int pixelSize = static_cast<int>(std::lround(pointSize * 96.0 / 72.0));
    QFont font(family);
    font.setPixelSize(pixelSize);
    const QFontMetrics metrics(font);
    // Average width of the 52 letters, rounded, as the classic dialog manager measures it.
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    const int baseX = (letters / 26 + 1) / 2;
    return DialogBaseUnits{family.toStdString(), pixelSize, baseX, metrics.height()};
}
