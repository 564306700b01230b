// One stream to a telephony server: its session, requests and event queue,
// over a transport channel of its own. Each stream runs its network work on
// a thread of its own, which reaches the application only by posting the
// registered message.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <csta/csta.hpp>
#include <csta/event_view.hpp>
#include <mirva/mirva.h>

#include "event_image.h"
#include "ready_signal.h"
#include "record_builder.h"
#include "request_kind.h"
#include "request_table.h"
#include "server_list.h"
#include "stream_timers.h"
#include "transport.h"

namespace mirva {

// A run of this many known messages in a row that could not be used ends
// the stream: a switch that sends nothing usable is broken or hostile.
inline constexpr std::size_t kMaxUnusableInRow = 32;

struct StreamParams {
    ACSHandle_t handle = 0;
    InvokeID_t invokeId = 0;
    ServerEntry server;
    std::string login;
    csta::SecretString password;
    std::string application;
    std::string apiVersion;
    std::size_t sendLimit = 0;     // outstanding requests
    std::size_t receiveLimit = 0;  // queued events before reading stops
    std::chrono::milliseconds openTimeout{15000};
    std::chrono::milliseconds requestTimeout{30000};  // an unanswered request fails after this
    // A server silent this long, a probe included, is taken for gone; 0: never.
    std::chrono::milliseconds livenessTimeout{30000};
    std::uint32_t sessionDuration = 180;  // seconds asked of the server
};

// The session start that opens a session link, login included.
csta::StartApplicationSession sessionStart(const StreamParams& params);
// Whether the codec accepts the texts of the session start (lengths, UTF-8,
// characters XML allows); the encoded copy is wiped.
bool sessionStartEncodes(const StreamParams& params);

class Stream {
public:
    explicit Stream(StreamParams params);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Starts the thread and the connection.
    void start();
    // Ends everything: after it returns nothing more is posted or queued.
    // Must not be called on the stream's own thread.
    void abort();

    RetCode_t setNotify(HWND window, UINT message, bool notifyAll);
    // The descriptor readable while events wait, made on first use.
    RetCode_t eventDescriptor(int& fd);
    RetCode_t poll(void* buffer, std::uint16_t* size, std::uint16_t* remaining);

    RetCode_t monitorDevice(InvokeID_t invokeId, const DeviceID_t& device);
    RetCode_t makeCall(InvokeID_t invokeId, const DeviceID_t& calling, const DeviceID_t& called);
    RetCode_t connectionRequest(InvokeID_t invokeId, RequestKind kind, const ConnectionID_t& connection,
                                bool reservation = false);
    RetCode_t twoCallRequest(InvokeID_t invokeId, RequestKind kind, const ConnectionID_t& held,
                             const ConnectionID_t& active);

private:
    enum class State { connecting, starting, open, failed, aborted };
    using Clock = RequestTable::Clock;

    // All private members below run on the stream's thread unless they say
    // "locked", which means the caller holds mutex_.

    // Opening and the session (stream.cpp).
    void connect();
    void onTransportOpened(TransportChannel::OpenOutcome outcome);
    void startLink();
    void onSessionStarted(const csta::StartApplicationSessionPosResponse& response);
    void openSucceeded(std::string_view serverVersion);
    StreamTimers::Hooks timerHooks();
    void armRequestTimer();
    void armRequestTimerLocked();
    void onRequestTimer();
    // Writes in the edition the server speaks unless told otherwise.
    void send(csta::InvokeId invokeId, const csta::Message& message, bool secret = false);
    void send(csta::InvokeId invokeId, const csta::Message& message, csta::Edition edition);
    void sendInternal(RequestKind kind, const csta::Message& message, bool secret = false);
    // `reason` goes to the log only.
    void fail(MvErrorCode_t error, std::string_view reason = {});
    void pushLocked(EventImage&& image);
    // Posts the registered message, if a window is registered.
    void notifyWindowLocked() const;
    // The one hook of the event descriptor into the queue: readable exactly
    // while the queue holds an event (or the stream is aborted). Called
    // after every change of the queue between empty and not, from either
    // side; it takes signalMutex_ and reads the count afresh, so whichever
    // side calls it last leaves the descriptor right.
    void syncReadySignal();

    // The application's requests (stream.cpp); any thread, they lock.
    template <class Build>
    RetCode_t request(InvokeID_t invokeId, RequestKind kind, bool usable, Build&& build);
    RetCode_t submitLocked(InvokeID_t invokeId, RequestKind kind, const csta::Message& message);
    RetCode_t checkRequestLocked() const;

    // Frames from the server (stream_receive.cpp).
    // What one read may add to the queue, and whether events are delivered yet.
    struct ReadRoom {
        std::size_t events = 0;
        bool open = false;
    };
    // After one frame: read the next, count the room afresh, or stop reading.
    enum class ReadStep { next, recount, stop };
    void processBuffer();
    // Nothing while the stream has ended or the queue is full (reading pauses).
    std::optional<ReadRoom> roomToRead();
    ReadStep readFrame(bool open);
    // Builds the frame's monitor event into the next slot of the batch.
    ReadStep batchEvent();
    bool flushBatch();
    void handleFrame(const csta::DecodedFrame& decoded);
    void handleServerRequest(const csta::DecodedFrame& decoded);
    void handleResponse(csta::InvokeId invokeId, const csta::Message& message);
    // An intact frame whose content cannot be used; false once the stream has failed.
    bool handleUnusable(csta::InvokeId invokeId, const csta::CodecError& error);
    // Fails the outstanding request `invoke_id` for an answer that could not
    // be used; false when no request has that ID.
    bool failRequest(csta::InvokeId invokeId, std::string_view reason);
    // Counts a message that cost itself only; true while the run of such
    // messages stays within kMaxUnusableInRow.
    bool countUnusable();
    void report(std::string_view what) const;

    StreamParams params_;
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_{io_.get_executor()};
    TransportChannel transport_;  // stream thread only, and Abort once the thread is gone
    asio::steady_timer openTimer_{io_};
    StreamTimers timers_;  // keep-alive, expiry, liveness and request deadlines
    std::thread thread_;

    // Stream thread only.
    csta::FrameDecoder decoder_;
    std::size_t unusableInRow_ = 0;  // known messages that could not be used, since the last usable one
    std::string sessionId_;
    std::uint32_t sessionDuration_ = 0;
    bool firstStatusAnswered_ = false;
    // Events built, not yet queued: the first batch_size_ slots. The slots
    // are reused, so that building an event allocates nothing.
    std::vector<EventImage> batch_;
    std::size_t batchSize_ = 0;
    csta::EventView event_;       // the monitor event of the frame being read
    csta::DecodedFrame message_;  // any other message of the frame being read

    // The queue has one writer and one reader at a time: writers hold
    // mutex_, readers readersMutex_, and neither side takes the other's
    // lock per event. Lock order: readersMutex_, mutex_, signalMutex_.
    EventQueue queue_;
    std::mutex readersMutex_;
    // Reading stopped because the receive queue is full: set by the stream's
    // thread, taken back by whichever side sees the queue at low water first.
    std::atomic<bool> paused_{false};
    std::mutex signalMutex_;
    std::unique_ptr<ReadySignal> readySignal_;  // made by the first eventDescriptor(); signalMutex_

    // Guarded by mutex_.
    mutable std::mutex mutex_;
    State state_ = State::connecting;
    // The poster in force when the window was registered.
    MvWindowPoster_t notifyPoster_ = nullptr;
    HWND notifyWindow_ = nullptr;
    UINT notifyMessage_ = 0;
    bool notifyAll_ = false;
    std::atomic<bool> aborted_{false};
    RequestTable requests_;
    // Application requests made while opening, encoded once the server's edition is known.
    std::vector<std::pair<csta::InvokeId, csta::Message>> heldUntilOpen_;
    // The CSTA edition the server speaks: from its first CSTA message on a
    // trusted link, from the agreed protocol version on a session link.
    std::atomic<csta::Edition> edition_{csta::Edition::ed4};

    // The identifier maps. Taken after mutex_ when both are needed, never
    // the other way round.
    mutable std::mutex idsMutex_;
    StreamIds ids_;
    RecordBuilder builder_;
};

}  // namespace mirva
