// pellinor_shot: renders Pellinor's console with several calls to PNG, for
// the README. The console runs offscreen as in the unit tests; its calls come
// from monitor events that the client library's test double hands to the
// stream window, so every row is written by the console's own handlers.
//   pellinor_shot docs/img/pellinor-calls.png
#include "FakeLogin.h"
#include "HookedConsole.h"

#include <multicall/MultiCallDlg.h>

#include <framework/dialog_template.h>
#include <framework/screenshot.h>
#include <framework/testing/ui.h>
#include <mirva_fake/Fake.h>

#include <QImage>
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
    startup::test::CHookedConsole<CMultiCallDlg> console;
    QImage image;
    bool loggedIn = false;
    framework::testing::ModalScript script;
    script.OnDialog([](CDialog&) {});  // the console: its timer opens the server dialog
    script.OnDialog([&](CDialog& server) { loggedIn = startup::test::LogInWithFake(server, kDevice, kXref); });
    console.m_afterStart = [&](CMultiCallDlg&) {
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
        image = framework::WithCaptionBar(console.GetWidget()->grab().toImage(), *FindDialogTemplate(IDD_MULTICALL),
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
