// pellinor_shot: renders Pellinor's console with several calls to PNG, for
// the README. The console runs offscreen as in the unit tests; its calls come
// from monitor events that the client library's test double hands to the
// stream window, so every row is written by the console's own handlers.
//   pellinor_shot docs/img/pellinor-calls.png
#include "../FakeLogin.h"

#include <multicall/MultiCallDlg.h>

#include <framework/dialog_template.h>
#include <framework/testing/ui.h>
#include <mirva_fake/Fake.h>

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <cstdio>
#include <string>

using namespace mirva_fake;

namespace {

constexpr ACSHandle_t kHandle = 1;
constexpr CSTAMonitorCrossRefID_t kXref = 1;
constexpr const char* kDevice = "201";

void Deliver(CStreamWnd& stream, Event event)
{
    Fake().QueueEvent(std::move(event), kHandle);
    stream.OnStreamNotify(0, 0);
}

// Four calls: one ringing, one answered, one held and a three-party
// conference.
void PlayCalls(CStreamWnd& stream)
{
    const auto local = [](int32_t call) { return Connection(call, kDevice); };
    Deliver(stream, ServiceInitiated(kXref, local(1), Provided(kDevice)));
    Deliver(stream, Originated(kXref, local(1), Provided(kDevice), Provided("202")));
    Deliver(stream, Delivered(kXref, Connection(1, "202"), Provided("202"), Provided(kDevice), Provided("202")));
    Deliver(stream, Established(kXref, Connection(1, "202"), Provided("202"), Provided(kDevice), Provided("202")));
    Deliver(stream, Held(kXref, local(1), Provided(kDevice)));

    Deliver(stream, Delivered(kXref, local(2), Provided(kDevice), Provided("203"), Provided(kDevice)));
    Deliver(stream, Established(kXref, local(2), Provided(kDevice), Provided("203"), Provided(kDevice)));
    Deliver(stream, Conferenced(kXref, local(2), Connection(0, ""), Provided(kDevice), Provided("204"),
                                {Party(local(3), Provided(kDevice)), Party(Connection(3, "203"), Provided("203")),
                                 Party(Connection(3, "204"), Provided("204"))}));

    Deliver(stream, Delivered(kXref, local(4), Provided(kDevice), Provided("0815551234"), Provided(kDevice)));
    Deliver(stream, Established(kXref, local(4), Provided(kDevice), Provided("0815551234"), Provided(kDevice)));

    Deliver(stream, Delivered(kXref, local(5), Provided(kDevice), Provided("205"), Provided(kDevice)));
}

// The picture with a plain caption bar, drawn as dlgshot draws it.
QImage WithCaptionBar(const QImage& client, const DialogTemplate& dialogTemplate, const QIcon& icon)
{
    constexpr int kBar = 22;
    constexpr int kBorder = 3;
    QImage framed(client.width() + 2 * kBorder, client.height() + kBar + 2 * kBorder, QImage::Format_ARGB32);
    framed.fill(QColor(0xC0, 0xC0, 0xC0));
    QPainter painter(&framed);
    painter.setPen(QColor(0x40, 0x40, 0x40));
    painter.drawRect(framed.rect().adjusted(0, 0, -1, -1));
    const QRect bar(kBorder, kBorder, client.width(), kBar - 2);
    painter.fillRect(bar, QColor(0x00, 0x00, 0x80));
    painter.drawPixmap(bar.left() + 2, bar.top() + 2, icon.pixmap(16, 16));
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(11);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(bar.left() + 22, bar.top(), bar.width() - 40, bar.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     QString::fromStdString(dialogTemplate.caption));
    const QRect box(bar.right() - 17, bar.top() + 2, 16, 14);
    painter.fillRect(box, QColor(0xC0, 0xC0, 0xC0));
    painter.setPen(Qt::black);
    painter.drawLine(box.topLeft() + QPoint(4, 3), box.bottomRight() - QPoint(4, 3));
    painter.drawLine(box.topRight() + QPoint(-4, 3), box.bottomLeft() + QPoint(4, -3));
    painter.drawImage(kBorder, kBorder + kBar, client);
    return framed;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: pellinor_shot <file.png>\n", stderr);
        return 2;
    }
    framework::testing::EnsureApplication();
    Fake().Reset();

    Fake().servers = {"halvern"};
    Fake().nextHandle = kHandle;
    multicall_test::CTestConsole console;
    QImage image;
    bool loggedIn = false;
    framework::testing::ModalScript script;
    script.OnDialog([](CDialog&) {});  // the console: its timer opens the server dialog
    script.OnDialog([&](CDialog& server) { loggedIn = multicall_test::LogInWithFake(server, kDevice, kXref); });
    console.m_afterStart = [&] {
        if (!loggedIn || console.m_pStreamWnd == nullptr) {
            console.EndDialog(IDCANCEL);
            return;
        }
        Fake().autoNotify = false;
        framework::testing::DialogDriver ui(console);
        ui.Type(IDC_CALLED_NUMBER, "206");
        PlayCalls(*console.m_pStreamWnd);
        ui.ClickListRow(IDC_CALL_LIST, 2);                       // the answered call
        ui.ClickListRow(IDC_CALL_LIST, 3, Qt::ControlModifier);  // and the held one
        framework::testing::ProcessEvents();
        image = WithCaptionBar(console.GetWidget()->grab().toImage(), *FindDialogTemplate(IDD_MULTICALL),
                               console.GetWidget()->windowIcon());
        console.EndDialog(IDCANCEL);
    };
    console.DoModal();
    if (!script.MessageBoxes().empty()) {
        std::fprintf(stderr, "pellinor_shot: the program said \"%s\"\n", script.MessageBoxes().front().text.c_str());
        return 1;
    }
    if (image.isNull() || !image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "pellinor_shot: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s: %dx%d\n", argv[1], image.width(), image.height());
    return 0;
}
