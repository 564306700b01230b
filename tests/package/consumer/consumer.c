/*
 * A program of another project using the installed client library: lists
 * the configured servers, then opens a stream to the one named on the
 * command line and waits for the answer. The package test builds it through
 * pkg-config and through find_package(mirva) and runs it against a switch.
 *
 * Usage: mirva_consumer SERVER LOGIN PASSWORD
 * Exit status: 0 stream opened, 1 it failed or no answer came, 2 usage or
 * a call refused at once.
 */
#define _POSIX_C_SOURCE 200809L /* nanosleep in strict C11 */

#include <mirva/mirva.h>

#include <stdio.h>
#include <string.h>
#include <time.h>

static MvBoolean_t print_server(const char* name, uintptr_t count)
{
    printf("server: %s\n", name);
    ++*(int*)count;
    return 1;
}

/* Copies `text` into a fixed-width field; false when it does not fit. */
static int copy_field(char* field, size_t size, const char* text)
{
    if (strlen(text) >= size)
        return 0;
    strcpy(field, text);
    return 1;
}

static int wait_for_open(ACSHandle_t handle)
{
    CSTAEvent_t event;
    const struct timespec pause = {0, 50 * 1000 * 1000};
    for (int tries = 0; tries < 400; ++tries) { /* 20 s */
        uint16_t size = sizeof event;
        uint16_t waiting = 0;
        const RetCode_t r = acsGetEventPoll(handle, &event, &size, NULL, &waiting);
        if (r == MV_E_NO_EVENT) {
            nanosleep(&pause, NULL);
            continue;
        }
        if (r != MV_OK) {
            fprintf(stderr, "acsGetEventPoll: %d\n", (int)r);
            return 1;
        }
        if (event.header.event_class != MV_CLASS_STREAM_CONFIRMATION)
            continue;
        if (event.header.event_type == MV_CONF_OPEN_STREAM) {
            printf("stream open: api %s, library %s, server %s\n",
                   event.body.stream_confirmation.u.open_stream.api_version,
                   event.body.stream_confirmation.u.open_stream.library_version,
                   event.body.stream_confirmation.u.open_stream.server_version);
            return 0;
        }
        fprintf(stderr, "stream failed: error %d\n", (int)event.body.stream_confirmation.u.failure.error);
        return 1;
    }
    fprintf(stderr, "no answer to the open request\n");
    return 1;
}

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: mirva_consumer SERVER LOGIN PASSWORD\n");
        return 2;
    }
    int servers = 0;
    RetCode_t r = acsEnumServerNames(MV_STREAM_CALL_CONTROL, print_server, (uintptr_t)&servers);
    if (r != MV_OK || servers == 0) {
        fprintf(stderr, "acsEnumServerNames: %d, %d servers\n", (int)r, servers);
        return 2;
    }

    ServerID_t server;
    LoginID_t login;
    Passwd_t password;
    AppName_t app;
    Version_t version;
    if (!copy_field(server, sizeof server, argv[1]) || !copy_field(login, sizeof login, argv[2]) ||
        !copy_field(password, sizeof password, argv[3])) {
        fprintf(stderr, "an argument is too long\n");
        return 2;
    }
    copy_field(app, sizeof app, "package test");
    copy_field(version, sizeof version, "MV1-2");

    ACSHandle_t handle = 0;
    r = acsOpenStream(&handle, MV_APPLICATION_INVOKE_ID, 1, MV_STREAM_CALL_CONTROL, &server, &login, &password, &app,
                      MV_API_LEVEL_1, &version, 0, 0, 0, 0, NULL);
    if (r != MV_OK) {
        fprintf(stderr, "acsOpenStream: %d\n", (int)r);
        return 2;
    }
    const int status = wait_for_open(handle);
    acsAbortStream(handle, NULL);
    return status;
}
