// Renders Wexmoor's console in a call to a PNG, for the README: the real
// console, logged in through the server dialog and driven by the monitor
// events a switch sends for a call from 201 to 202 that 202 answered.
//
//   QT_QPA_PLATFORM=offscreen wexmoor_screenshot docs/img/wexmoor-in-call.png
#include "FakeLogin.h"
#include "HookedConsole.h"

#include <singlecall/SingleCallDlg.h>

#include <framework/testing/ui.h>
#include <mirva_fake/Fake.h>

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <cstdio>

using namespace mirva_fake;
using framework::testing::DialogDriver;

namespace {

// The console's client area under a plain caption bar like dlgshot's.
QImage WithCaption(QWidget& widget)
{
    const QPixmap client = widget.grab();
    constexpr int kCaption = 22;
    // One pixel is added on the left, right and bottom, and the 22 caption rows include the one on
    // top. A client area of 300 by 200 gives an image of 302 by 223.
    QImage image(client.width() + 2, client.height() + kCaption + 1, QImage::Format_ARGB32);
    // The whole image is filled with grey first. What the caption and the client area do not cover
    // remains visible as the one-pixel frame.
    image.fill(QColor(0x80, 0x80, 0x80));
    QPainter painter(&image);
    painter.fillRect(1, 1, client.width(), kCaption - 1, QColor(0x00, 0x00, 0x80));
    if (!widget.windowIcon().isNull()) {
        painter.drawPixmap(4, 3, widget.windowIcon().pixmap(16, 16));
    }
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    // The icon covers columns 4 to 19, so the title starts at 24. The width is reduced by 28 to
    // keep the text inside the caption on the right.
    painter.drawText(QRect(24, 1, client.width() - 28, kCaption - 1), Qt::AlignVCenter | Qt::AlignLeft,
                     widget.windowTitle());
    painter.drawPixmap(1, kCaption, client);
    return image;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: wexmoor_screenshot OUT.png\n", stderr);
        return 2;
    }
    const char* out = argv[1];
    framework::testing::EnsureApplication();
    Fake().Reset();
    Fake().servers = {"halvern"};
    framework::testing::ModalScript script;
    script.OnDialog([](CDialog&) {});
    script.OnDialog([](CDialog& dlg) { static_cast<void>(startup::test::LogInWithFake(dlg, "201")); });

    startup::test::CHookedConsole<CSingleCallDlg> console;
    // This stays false if the hook is not run as well as when the image cannot be written, so both
    // end in exit code 1. Wrong arguments give 2.
    bool saved = false;
    console.m_afterStart = [&](CSingleCallDlg& self) {
        DialogDriver ui(self);
        ui.Type(IDC_CALLED_NUMBER, "202");
        ui.Click(IDC_CALL);
        const auto xref = startup::test::kMonitorXref;
        for (Event event :
             {ServiceInitiated(xref, Connection(3, "201")),
              Originated(xref, Connection(3, "201"), Provided("201"), Provided("202")),
              Delivered(xref, Connection(3, "202"), Provided("202"), Provided("201"), Provided("202")),
              Established(xref, Connection(3, "202"), Provided("202"), Provided("201"), Provided("202"))}) {
            Fake().QueueEvent(std::move(event));
        }
        // The picture must be taken after the last event has been handled, or it would show the
        // call still ringing or not yet placed.
        framework::testing::RunUntil([] { return Fake().Waiting() == 0; });
        framework::testing::ProcessEvents();
        saved = WithCaption(*self.GetWidget()).save(out);
        // Closing the console from inside its own hook is what lets DoModal return to main.
        ui.Click(IDCANCEL);
    };
    console.DoModal();
    if (!saved) {
        std::fprintf(stderr, "cannot write %s\n", out);
        return 1;
    }
    std::printf("%s: Wexmoor in a call\n", out);
    return 0;
}
