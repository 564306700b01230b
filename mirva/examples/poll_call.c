/*
 * Places a call and follows it, waiting on the stream's descriptor with
 * poll(2): opens a stream, monitors DEVICE, calls NUMBER from it, and hangs
 * up once the call is answered.
 *
 * Usage: poll_call SERVER LOGIN DEVICE NUMBER   (the password on standard input)
 * Build: cc poll_call.c $(pkg-config --cflags --libs mirva)
 */
#include <mirva/mirva.h>

#include <poll.h>
#include <stdio.h>
#include <string.h>

static const InvokeID_t kOpenId = 1;
static const InvokeID_t kMonitorId = 2;
static const InvokeID_t kCallId = 3;
static const InvokeID_t kClearId = 4;

/* Copies `text` into a fixed-width field of the API; 0 when it does not fit. */
static int fill(char* field, size_t size, const char* text)
{
    const size_t length = strlen(text);
    if (length >= size) {
        return 0;
    }
    memcpy(field, text, length + 1);
    return 1;
}

/* Opens a stream with the password read from standard input; 0 on failure. */
static ACSHandle_t openStream(const char* serverName, const char* loginName)
{
    ServerID_t server;
    LoginID_t login;
    Passwd_t password = "";
    AppName_t app = "poll_call";
    Version_t version = "MV1-2";
    if (!fill(server, sizeof server, serverName) || !fill(login, sizeof login, loginName) ||
        !fgets(password, sizeof password, stdin)) {
        return 0;
    }
    password[strcspn(password, "\n")] = '\0';
    ACSHandle_t handle = 0;
    const RetCode_t r = acsOpenStream(&handle, MV_APPLICATION_INVOKE_ID, kOpenId, MV_STREAM_CALL_CONTROL, &server,
                                      &login, &password, &app, MV_API_LEVEL_1, &version, 10, 5, 50, 5, NULL);
    explicit_bzero(password, sizeof password);
    return r < 0 ? 0 : handle;
}

/* Acts on one event; 1 when the program is done, -1 on a failure, else 0.
 * `call` keeps the device's connection in the call that it placed. */
static int handleEvent(ACSHandle_t handle, const CSTAEvent_t* event, DeviceID_t* device, DeviceID_t* number,
                       ConnectionID_t* call)
{
    const MvEventHeader_t* h = &event->header;
    if (h->event_class == MV_CLASS_STREAM_CONFIRMATION && h->event_type == MV_CONF_OPEN_STREAM) {
        printf("stream open\n");
        return cstaMonitorDevice(handle, kMonitorId, device, NULL, NULL) < 0 ? -1 : 0;
    }
    if (h->event_class == MV_CLASS_CALL_CONFIRMATION && h->event_type == MV_CONF_MONITOR) {
        printf("monitoring %s\n", *device);
        return cstaMakeCall(handle, kCallId, device, number, NULL) < 0 ? -1 : 0;
    }
    if (h->event_class == MV_CLASS_CALL_CONFIRMATION && h->event_type == MV_CONF_MAKE_CALL) {
        *call = event->body.call_confirmation.u.make_call.new_call;
        return 0;
    }
    if (h->event_class == MV_CLASS_MONITOR_EVENT && h->event_type == MV_EV_ESTABLISHED) {
        printf("established: %s answered\n", event->body.monitor_event.u.established.answering_device.device_id);
        return cstaClearConnection(handle, kClearId, call, NULL) < 0 ? -1 : 0;
    }
    if (h->event_class == MV_CLASS_MONITOR_EVENT && h->event_type == MV_EV_FAILED) {
        fprintf(stderr, "failed: cause %d\n", (int)event->body.monitor_event.u.failed.cause);
        return -1;
    }
    if (h->event_class == MV_CLASS_MONITOR_EVENT && h->event_type == MV_EV_CONNECTION_CLEARED) {
        printf("cleared\n");
        return 1;
    }
    if (h->event_class == MV_CLASS_MONITOR_EVENT) {
        printf("event %u\n", (unsigned)h->event_type);
        return 0;
    }
    if (h->event_class == MV_CLASS_CALL_CONFIRMATION && h->event_type != MV_CONF_CALL_FAILURE) {
        return 0;
    }
    fprintf(stderr, "failure: class %u, type %u\n", (unsigned)h->event_class, (unsigned)h->event_type);
    return -1;
}

int main(int argc, char** argv)
{
    DeviceID_t device, number;
    ConnectionID_t call = {0};
    if (argc != 5 || !fill(device, sizeof device, argv[3]) || !fill(number, sizeof number, argv[4])) {
        fprintf(stderr, "usage: poll_call SERVER LOGIN DEVICE NUMBER  (the password on standard input)\n");
        return 2;
    }
    const ACSHandle_t handle = openStream(argv[1], argv[2]);
    int fd = -1;
    if (handle == 0 || mvEventDescriptor(handle, &fd) < 0) {
        return 1;
    }

    int done = 0;
    struct pollfd ready = {fd, POLLIN, 0};
    while (done == 0 && poll(&ready, 1, 30000) == 1) {
        /* Read every waiting event before waiting again. */
        union {
            CSTAEvent_t event;
            char bytes[4096];
        } buffer;
        uint16_t size = sizeof buffer, waiting;
        RetCode_t r = MV_OK;
        while (done == 0 && (r = acsGetEventPoll(handle, &buffer, &size, NULL, &waiting)) == MV_OK) {
            done = handleEvent(handle, &buffer.event, &device, &number, &call);
            size = sizeof buffer;
        }
        if (done == 0 && r != MV_E_NO_EVENT) {
            done = -1; /* a read that failed, or an event larger than the buffer */
        }
    }
    acsAbortStream(handle, NULL);
    return done == 1 ? 0 : 1;
}
