// One client link of the switch over TCP or TLS: it reads frames into its
// Session and writes the session's frames, within the output budget, the
// login deadline and the connection limits. A template over the stream type,
// so that TCP and TLS links share every line but the handshake.
#pragma once

#include "address_log_budget.h"
#include "connection_limits.h"
#include "log.h"
#include "log_budget.h"
#include "output_budget.h"
#include "session.h"
#include "switch.h"
#include "transport.h"

#include <sodium.h>

#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/read.hpp>
#include <asio/ssl.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace halvern {

using Tcp = asio::ip::tcp;
using TlsStream = asio::ssl::stream<Tcp::socket>;

// An output buffer grown past this by a burst is handed back once written,
// so that an idle link holds no more than this.
inline constexpr std::size_t kKeptOutputBytes = std::size_t{256} * 1024;
// The least an output buffer is made with, so that small frames do not
// each grow it.
inline constexpr std::size_t kFirstOutputBytes = 4096;
// Lines about links refused or closed before their login, per address.
inline constexpr std::chrono::seconds kLinkLogWindow{10};

// What every link shares with the server, held by the links so that a link
// outliving the server (its last handlers run late) finds it still there.
struct LinkContext {
    AddressLogBudget log{1, kLinkLogWindow};
};

template <typename... Args>
void logAboutAddress(LinkContext& context, std::string_view address, const Args&... args)
{
    std::size_t skipped = 0;
    if (!logEnabled(LogLevel::warning) || !context.log.take(address, LogBudget::Clock::now(), skipped)) {
        return;
    }
    if (skipped != 0) {
        log(LogLevel::warning, "from ", address, ": ", skipped, " more lines about links not logged");
    }
    log(LogLevel::warning, args...);
}

class ConnectionBase : public Transport {
public:
    virtual void stop() = 0;
    // Another link has taken this one's place before its login.
    virtual void displace() = 0;
    // Output queued that cutting the link would free at once (what is being
    // written goes once its write has ended).
    virtual std::size_t freeableBytes() const = 0;
    // Drops the link for the output budget, from inside another link's send:
    // its queued output goes now, its session hears of it at the next turn.
    virtual void cut() = 0;
    virtual const std::string& peer() const = 0;
};

template <typename Stream>
class Connection : public ConnectionBase, public std::enable_shared_from_this<Connection<Stream>> {
public:
    template <typename... Args>
    Connection(Switch& sw, OutputBudget& budget, const ListenerConfig& listener, std::string peer, std::string address,
               ConnectionLimits::Ticket ticket, std::shared_ptr<LinkContext> context, Args&&... streamArgs)
        : switch_(sw), budget_(budget), listener_(listener), peer_(std::move(peer)), address_(std::move(address)),
          ticket_(std::move(ticket)), context_(std::move(context)), stream_(std::forward<Args>(streamArgs)...),
          loginTimer_(stream_.lowest_layer().get_executor()), lifeTimer_(stream_.lowest_layer().get_executor()),
          frames_(sw.config().limits.loginFrameBytes, mv::csta::FrameWipe::afterUse)
    {}

    void start()
    {
        auto self = this->shared_from_this();
        armLoginDeadline();  // the TLS handshake counts against it
        armLifeDeadline();
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            stream_.async_handshake(asio::ssl::stream_base::server, [self](const std::error_code& ec) {
                if (ec) {
                    if (!self->closed_) {
                        logAboutAddress(*self->context_, self->address_, "TLS handshake with ", self->peer_,
                                        " failed: ", ec.message());
                    }
                    self->shutdown();
                    return;
                }
                self->begin();
            });
        } else {
            begin();
        }
    }

    ~Connection() override { sodium_memzero(buffer_.data(), buffer_.size()); }

    using Transport::send;
    void send(std::span<const std::string_view> pieces) override
    {
        if (closed_) {
            return;
        }
        std::size_t size = 0;
        for (const std::string_view piece : pieces) {
            size += piece.size();
        }
        const std::size_t needed = pending_.size() + size;
        if (needed > pending_.capacity()) {
            // Grown by a quarter, not doubled; the budget counts the new
            // buffer beside the old one before it is made.
            const std::size_t grown =
                std::max({needed, pending_.capacity() + pending_.capacity() / 4, kFirstOutputBytes});
            budget_.makeRoom(grown);
            if (closed_) {
                return;  // this link held the most
            }
            pending_.reserve(grown);
            recharge();
        }
        for (const std::string_view piece : pieces) {
            pending_.insert(pending_.end(), piece.begin(), piece.end());
        }
        ++pendingFrames_;
        queued_ += size;
        scheduleWrite();
    }
    std::size_t queuedBytes() const override { return queued_; }
    void closeAfterFlush() override
    {
        closing_ = true;
        if (!writing_ && !writeScheduled_ && pending_.empty()) {
            shutdown();
        }
    }
    void abort() override { shutdown(); }
    void stop() override { shutdown(); }
    std::size_t freeableBytes() const override { return pending_.capacity(); }
    void cut() override { shutdown(Tell::atNextTurn); }
    void displace() override
    {
        if (closed_) {
            return;
        }
        logAboutAddress(*context_, address_, "link from ", peer_,
                        " closed before its login: its place was given to a newer link");
        shutdown();
    }
    const std::string& peer() const override { return peer_; }

    void loginStage(LoginStage stage) override
    {
        switch (stage) {
            case LoginStage::awaiting:
                ticket_.standing(ConnectionLimits::Standing::refused);
                armLoginDeadline();
                break;
            case LoginStage::delayed:
                ticket_.standing(ConnectionLimits::Standing::suspect);
                disarmLoginDeadline();
                break;
            case LoginStage::checking:
                ticket_.standing(ConnectionLimits::Standing::checking);
                disarmLoginDeadline();
                break;
            case LoginStage::done:
                disarmLoginDeadline();
                lifeTimer_.cancel();
                if (!loggedIn_) {
                    loggedIn_ = true;
                    widenFrames_ = true;
                    ticket_.loggedIn();
                }
                break;
        }
    }

private:
    // A fresh deadline for each wait for a login: from accept, and again
    // after a refused login. A deadline that fires after being disarmed finds
    // a newer generation and does nothing.
    void armLoginDeadline()
    {
        if (closed_ || loggedIn_) {
            return;
        }
        const auto generation = ++deadlineGeneration_;
        loginTimer_.expires_after(std::chrono::milliseconds(switch_.config().limits.loginTimeoutMs));
        std::weak_ptr<Connection> weak = this->shared_from_this();
        loginTimer_.async_wait([weak, generation](const std::error_code& ec) {
            auto self = weak.lock();
            if (ec || !self || self->closed_ || self->loggedIn_ || generation != self->deadlineGeneration_) {
                return;
            }
            logAboutAddress(*self->context_, self->address_, "link from ", self->peer_, " closed: no login within ",
                            self->switch_.config().limits.loginTimeoutMs, " ms");
            self->shutdown();
        });
    }
    // However a link spends its time before the login (waiting for the
    // throttle, its check, refusals and new tries), it has this long in all.
    void armLifeDeadline()
    {
        lifeTimer_.expires_after(std::chrono::milliseconds(switch_.config().limits.loginLifeMs));
        std::weak_ptr<Connection> weak = this->shared_from_this();
        lifeTimer_.async_wait([weak](const std::error_code& ec) {
            auto self = weak.lock();
            if (ec || !self || self->closed_ || self->loggedIn_) {
                return;
            }
            logAboutAddress(*self->context_, self->address_, "link from ", self->peer_,
                            " closed: not logged in within ", self->switch_.config().limits.loginLifeMs, " ms");
            self->shutdown();
        });
    }
    void disarmLoginDeadline()
    {
        ++deadlineGeneration_;
        loginTimer_.cancel();
    }

    void begin()
    {
        session_ = std::make_shared<Session>(switch_, *this, peer_, listener_);
        session_->start();
        read();
    }

    void read()
    {
        if (closed_ || reading_) {
            return;
        }
        if (pendingFrames_ + writtenFrames_ >= switch_.config().limits.maxOutstandingRequests) {
            readPaused_ = true;  // resumes once the peer has taken some output
            return;
        }
        reading_ = true;
        auto self = this->shared_from_this();
        stream_.async_read_some(asio::buffer(buffer_), [self](const std::error_code& ec, std::size_t n) {
            self->reading_ = false;
            if (ec) {
                self->shutdown();
                return;
            }
            self->received(n);
        });
    }

    void received(std::size_t n)
    {
        if (closed_) {
            return;
        }
        std::string_view input(buffer_.data(), n);
        while (!closed_) {
            auto frame = frames_.next(input);
            if (!frame) {
                break;
            }
            session_->onFrame(frame->invokeId, std::string_view(frame->body.data(), frame->body.size()));
            // Logged in: the full frame size from the next frame on, and
            // no more wiping, since only the login carries a password. The
            // decoder holds nothing but the frame just handled.
            if (widenFrames_) {
                widenFrames_ = false;
                frames_.reset();  // wipes the login frame before its buffer is freed
                frames_ = mv::csta::FrameDecoder(switch_.config().limits.maxFrameBytes);
            }
        }
        // What was read may have held a login; what the frames still need
        // is in the frame decoder.
        sodium_memzero(buffer_.data(), n);
        if (closed_) {
            return;
        }
        if (frames_.failed()) {
            session_->onProtocolError(frames_.errorText());
            shutdown();
            return;
        }
        read();
    }

    // Frames are appended to pending_ and go out together at the next loop
    // turn: everything a turn queued costs one write (one send, or one TLS
    // record per 16 KiB) rather than one per frame. While a write is under
    // way its bytes sit in written_, and what is queued meanwhile waits in
    // pending_ for the next.
    void scheduleWrite()
    {
        if (writing_ || writeScheduled_) {
            return;
        }
        writeScheduled_ = true;
        asio::post(stream_.get_executor(), [self = this->shared_from_this()] {
            self->writeScheduled_ = false;
            if (!self->closed_ && !self->writing_ && !self->pending_.empty()) {
                self->write();
            }
        });
    }

    void write()
    {
        writing_ = true;
        written_.swap(pending_);
        writtenFrames_ = pendingFrames_;
        pendingFrames_ = 0;
        auto self = this->shared_from_this();
        asio::async_write(stream_, asio::buffer(written_), [self](const std::error_code& ec, std::size_t) {
            self->writing_ = false;
            const std::size_t bytes = self->written_.size();
            self->queued_ -= bytes;
            self->writtenFrames_ = 0;
            if (ec || self->closed_) {
                std::vector<char>().swap(self->written_);
                self->recharge(Release::dropped);
                self->shutdown();
                return;
            }
            self->written_.clear();
            if (self->written_.capacity() > kKeptOutputBytes) {
                std::vector<char>().swap(self->written_);
                self->recharge();
            }
            if (!self->pending_.empty()) {
                self->write();
                return;
            }
            if (self->closing_) {
                self->shutdown();
                return;
            }
            if (self->readPaused_) {
                self->readPaused_ = false;
                self->read();
            }
        });
    }

    // Whether the session hears of the close at once, or at the next loop
    // turn (when the close comes from inside a send).
    enum class Tell { now, atNextTurn };

    void shutdown(Tell tell = Tell::now)
    {
        if (closed_) {
            return;
        }
        closed_ = true;
        // written_ stays, and is counted, until its write's handler has run:
        // the write reads it.
        queued_ -= pending_.size();
        std::vector<char>().swap(pending_);
        pendingFrames_ = 0;
        if (!writing_) {
            std::vector<char>().swap(written_);
        }
        recharge(Release::dropped);
        std::error_code ignored;
        stream_.lowest_layer().shutdown(Tcp::socket::shutdown_both, ignored);
        stream_.lowest_layer().close(ignored);
        loginTimer_.cancel();
        lifeTimer_.cancel();
        if (!session_) {
            return;
        }
        if (tell == Tell::now) {
            session_->onTransportClosed();
        } else {
            asio::post(stream_.get_executor(),
                       [self = this->shared_from_this()] { self->session_->onTransportClosed(); });
        }
    }

    enum class Release { written, dropped };
    // The output budget holds what the output buffers take, their spare
    // room included; a link's dropped output may be handed back to the system.
    void recharge(Release release = Release::written)
    {
        const std::size_t now = pending_.capacity() + written_.capacity();
        if (now > charged_) {
            budget_.add(now - charged_);
        } else if (release == Release::dropped) {
            budget_.dropped(charged_ - now);
        } else {
            budget_.release(charged_ - now);
        }
        charged_ = now;
    }

    Switch& switch_;
    OutputBudget& budget_;
    const ListenerConfig& listener_;
    std::string peer_;
    std::string address_;  // peer_ without the port
    ConnectionLimits::Ticket ticket_;
    std::shared_ptr<LinkContext> context_;
    Stream stream_;
    asio::steady_timer loginTimer_;
    asio::steady_timer lifeTimer_;
    std::uint64_t deadlineGeneration_ = 0;
    bool loggedIn_ = false;
    bool widenFrames_ = false;
    mv::csta::FrameDecoder frames_;  // until the login, with the small login frame limit and wiping
    std::shared_ptr<Session> session_;
    std::array<char, 16384> buffer_{};
    std::vector<char> pending_;  // frames queued since the last write began
    std::size_t pendingFrames_ = 0;
    std::vector<char> written_;  // the frames of the write under way
    std::size_t writtenFrames_ = 0;
    std::size_t queued_ = 0;   // bytes in pending_ and written_
    std::size_t charged_ = 0;  // their capacity, held in the output budget
    bool writing_ = false;
    bool writeScheduled_ = false;
    bool reading_ = false;
    bool readPaused_ = false;
    bool closing_ = false;
    bool closed_ = false;
};

}  // namespace halvern
