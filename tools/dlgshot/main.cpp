// dlgshot: renders dialog templates offscreen to PNG files, for the README
// and for review.
//   dlgshot --dialog 144 --out server.png
//   dlgshot --all shots/      (one dialog-<id>.png per template)
//   dlgshot --list
#include "render.h"

#include <framework/dialog_template.h>
#include <framework/message_pump.h>
#include <program/guarded_main.hpp>

#include <CLI/CLI.hpp>

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <string>

namespace {

// Reports a failure on stderr and returns false, so that a run over many templates can go on with
// the next one.
bool Save(UINT id, const QString& path)
{
    const auto image = RenderDialog(id);
    if (!image) {
        std::fprintf(stderr, "dlgshot: no dialog template %u\n", id);
        return false;
    }
    if (!image->save(path, "PNG")) {
        std::fprintf(stderr, "dlgshot: cannot write %s\n", path.toLocal8Bit().constData());
        return false;
    }
    std::printf("%s: dialog %u, %dx%d\n", path.toLocal8Bit().constData(), id, image->width(), image->height());
    return true;
}

// If several modes are given, --list wins over --all, and --all over --dialog. Returns 0 on
// success, 1 when a picture or the folder fails, and 2 when no mode was chosen.
int Run(int argc, char** argv)
{
    CLI::App cli{"Renders dialog templates to PNG files."};
    unsigned dialogID = 0;
    std::string out;
    std::string allDir;
    bool list = false;
    auto* dialogOption = cli.add_option("--dialog", dialogID, "ID of the dialog template");
    cli.add_option("--out", out, "PNG file to write")->needs(dialogOption);
    // The second half of a mutual requirement; it has to come after --out is added, because
    // get_option() looks it up. Either option alone is a parse error.
    dialogOption->needs(cli.get_option("--out"));
    cli.add_option("--all", allDir, "Folder for one PNG per registered template");
    cli.add_flag("--list", list, "List the registered templates");
    // Returns from Run() on a parse error and also for --help.
    CLI11_PARSE(cli, argc, argv);

    // Qt reads the variable when the QApplication is constructed, so it is set before that. A
    // value from the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    framework::MessagePump pump;

    if (list) {
        const DialogBaseUnits units = DialogFontFor("MS Sans Serif", 8);
        std::printf("MS Sans Serif 8 pt -> %s %d px, dialog base units %d x %d\n", units.family.c_str(),
                    units.pixelSize, units.baseX, units.baseY);
        for (UINT id : RegisteredDialogTemplateIDs()) {
            std::printf("%u  %s\n", id, FindDialogTemplate(id)->caption.c_str());
        }
        return 0;
    }
    if (!allDir.empty()) {
        const QDir dir(QString::fromStdString(allDir));
        if (!dir.exists() && !QDir().mkpath(dir.path())) {
            std::fprintf(stderr, "dlgshot: cannot create %s\n", allDir.c_str());
            return 1;
        }
        bool ok = true;
        for (UINT id : RegisteredDialogTemplateIDs()) {
            // Save() stands on the left so that it runs for every template; with ok first, one
            // failure would skip all the rest.
            ok = Save(id, dir.filePath(QStringLiteral("dialog-%1.png").arg(id))) && ok;
        }
        return ok ? 0 : 1;
    }
    if (out.empty()) {
        std::fputs("dlgshot: give --dialog <id> --out <file.png>, --all <folder> or --list\n", stderr);
        return 2;
    }
    return Save(dialogID, QString::fromStdString(out)) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    return program::guardedMain("dlgshot", 1, [&] { return Run(argc, argv); });
}
