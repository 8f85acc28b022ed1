/*
 * Logs the player in to a game server over the frame's connection classes and retries when a try
 * fails. A behaviour on its own scene object runs a small state machine from Update, which is the
 * one place that judges time-outs and lost links. The network callbacks only record what they
 * heard in a Try shared with them, and the next Update reads it. A failed try drops its connection
 * and clears the login flag before the next one starts, while a refusal by the server ends the
 * sequence without a retry.
 */
#include "apps/player/GameServerLogin.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

#include "OrvaneClient/App/OVApplication.h"
#include "OrvaneClient/Net/ConnectManager.h"
#include "OrvaneClient/Net/DataAccess.h"
#include "OrvaneClient/Net/ErlString.h"
#include "OrvaneClient/Net/GameNetBase.h"
#include "Platform/Scene/Behaviour.h"
#include "Platform/Scene/Scene.h"
#include "Platform/Threads/Log.h"

namespace Player {

using namespace OrvaneClient;

namespace {
// Gives an empty text for a null message and for a value that is not an ErlString, so callers can
// log the result unchecked.
std::string Text(const std::shared_ptr<ErlKVMessage>& message, const std::string& key) {
    auto s = std::dynamic_pointer_cast<ErlString>(message ? message->getValue(key) : nullptr);
    return s ? s->Value() : std::string();
}

std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", s);
    return text;
}

// What one try has heard so far; callbacks of an abandoned try write to their own.
struct Try {
    bool handshake = false;
    // Empty until the login reply arrives, then its state, so a refusal differs from silence.
    std::optional<NetDef::ReceiveFunState> reply;
};
}  // namespace

// The login handler: its reply confirms the link, so the requests that wait for it may go.
class LoginNet : public GameNetBase {
public:
    // The reply handler holds the attempt itself, not the behaviour's current one, so a late reply
    // cannot pass for the answer to a newer try.
    void SendLogin(std::shared_ptr<Try> attempt) {
        auto message = std::make_shared<ErlKVMessage>("login");
        message->addValue("uid", std::make_shared<ErlString>("player"));
        Access(message,
               ReceiveFun(this, "login", [attempt](Connect&, const std::any& reply, NetDef::ReceiveFunState state) {
                   attempt->reply = state;
                   if (state != NetDef::ReceiveFunState::Ok) return;
                   isUidOk = true;
                   Platform::Log::Info("GameServerLogin: login ok, uid " + Text(AsKVMessage(reply), "uid"));
               }),
               NetDef::SendType::SendLogin);
    }
};
ORVANE_REFLECT(LoginNet) { b.template Base<GameNetBase>(); }

// Connects, waits for the handshake and then the login reply, each within its time-out; a try
// that times out or loses the link is logged ("login failed: <why>") and followed by another
// after a doubling pause, a bounded number of times.
class GameServerLogin : public Platform::Behaviour {
public:
    using Clock = std::chrono::steady_clock;
    std::string host;
    int port = 0;
    GameServerLoginLimits limits;

    void Update() override {
        // One reading of the clock serves the whole step, so the checks and the next deadline
        // agree.
        const auto now = Clock::now();
        switch (step_) {
            // No step leads back here, so the address and the push handler are set once and stay
            // for all tries.
            case Step::WaitApp:
                // The application object owns the connection poll; it exists once its start chain ends.
                if (!OVApplication::IsInited) return;
                GameNetBase::Ip = host;
                GameNetBase::Port = port;
                DataAccess::getInstance()->defaultHandle =
                    ReceiveFun(this, "push", [](Connect&, const std::any& m, NetDef::ReceiveFunState) {
                        auto message = AsKVMessage(m);
                        Platform::Log::Info("GameServerLogin: push " + Text(message, "cmd") + ": " + Text(message, "text"));
                    });
                StartTry(now);
                return;
            case Step::Handshake:
                // What was heard is tested before the link and the clock: a handshake that came in
                // just before this update counts even if the deadline has passed.
                if (try_->handshake) {
                    step_ = Step::Login;
                    due_ = now + Duration(limits.loginTimeout);
                } else if (Lost()) {
                    Failed(now, "the link dropped during the handshake");
                } else if (now >= due_) {
                    // The active flag tells a link that came up but stayed silent from one that
                    // never came up.
                    Failed(now, std::string(connection_ && connection_->_active ? "no handshake" : "no connection") +
                                    " within " + Seconds(limits.handshakeTimeout) + " s");
                }
                return;
            case Step::Login:
                if (try_->reply) {
                    // Any reply ends the sequence; only a lost link, a time-out or a failed
                    // connect leads to another try.
                    step_ = Step::Done;
                    if (*try_->reply != NetDef::ReceiveFunState::Ok)
                        Platform::Log::Error("GameServerLogin: login failed: the server refused it (state " +
                                             std::to_string(static_cast<int>(*try_->reply)) + ")");
                } else if (Lost()) {
                    Failed(now, "the link dropped while waiting for the login reply");
                } else if (now >= due_) {
                    Failed(now, "no login reply within " + Seconds(limits.loginTimeout) + " s");
                }
                return;
            case Step::Pause:
                if (now >= due_) StartTry(now);
                return;
            case Step::Done:
                return;
        }
    }

private:
    enum class Step { WaitApp, Handshake, Login, Pause, Done };

    static Clock::duration Duration(double seconds) {
        // A negative time counts as zero, so its deadline has already passed at the next update.
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(0.0, seconds)));
    }
    // The first try plus the reconnects: 2 reconnects give 3 tries, and zero or a negative number
    // gives 1.
    int Tries() const { return 1 + std::max(0, limits.reconnects); }
    // The link was up and is gone (a read met the end or a reset, a send failed).
    bool Lost() const { return connection_ && connection_->_active && !connection_->socketConnected(); }

    void StartTry(Clock::time_point now) {
        ++tries_;
        try_ = std::make_shared<Try>();
        // The step and deadline are set before connecting because a throw below calls Failed,
        // whose Pause or Done must be the last value written.
        step_ = Step::Handshake;
        due_ = now + Duration(limits.handshakeTimeout);
        Platform::Log::Info("GameServerLogin: connecting to " + host + ":" + std::to_string(port) +
                            (tries_ > 1 ? " (try " + std::to_string(tries_) + " of " + std::to_string(Tries()) + ")" : ""));
        auto attempt = try_;
        try {
            connection_ = ConnectManager::manager().factory->newConnect(host, port, CallBackHandle("gameServerReady", [attempt] {
                attempt->handshake = true;
                Platform::Log::Info("GameServerLogin: connected");
                GameNetBase::getNet<LoginNet>()->SendLogin(attempt);
            }));
        } catch (const std::exception& e) {
            Failed(now, std::string("cannot connect: ") + e.what());
        }
    }

    // Ends the current try and either schedules the next or gives up. It also runs when connecting
    // threw, in which case there is no connection to drop.
    void Failed(Clock::time_point now, const std::string& why) {
        Platform::Log::Error("GameServerLogin: login failed: " + why);
        // The try's connection and its pending login go; a late answer finds neither.
        if (connection_) {
            connection_->Dispose();
            ConnectManager::manager().factory->removeConnect(connection_);
            // Reset comes last, since both calls above still need the pointer.
            connection_.reset();
        }
        DataAccess::getInstance()->removeReConnect();
        // Requests that wait for a confirmed login are held back again until a later try succeeds.
        GameNetBase::isUidOk = false;
        if (tries_ >= Tries()) {
            step_ = Step::Done;
            Platform::Log::Error("GameServerLogin: giving up after " + std::to_string(tries_) + " tries");
            return;
        }
        // tries_ is at least 1 here, so the first pause is firstBackoff itself. With firstBackoff
        // 1 and maxBackoff 5 the pauses run 1, 2, 4, 5, 5 seconds.
        const double pause = std::min(limits.maxBackoff, limits.firstBackoff * std::pow(2.0, tries_ - 1));
        Platform::Log::Info("GameServerLogin: reconnecting in " + Seconds(pause) + " s (try " + std::to_string(tries_ + 1) +
                            " of " + std::to_string(Tries()) + ")");
        step_ = Step::Pause;
        due_ = now + Duration(pause);
    }

    Step step_ = Step::WaitApp;
    int tries_ = 0;
    // The time-out of the handshake or login step, or the end of the pause, depending on step_.
    Clock::time_point due_;
    std::shared_ptr<Try> try_;
    std::shared_ptr<Connect> connection_;
};
ORVANE_REFLECT(GameServerLogin) { b.template Base<Platform::Behaviour>(); }

bool ParseGameServer(const std::string& text, std::string* host, int* port) {
    // Splits at the last colon, so "::1:9000" gives host "::1" and port 9000. An empty host is
    // refused.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    int value = 0;
    const char* first = text.data() + colon + 1;
    const char* last = text.data() + text.size();
    auto [end, ec] = std::from_chars(first, last, value);
    // The whole rest must be a number from 1 to 65535: "host:", "host:80x" and "host:-1" all fail.
    // The outputs are written only after this check, so a refused text leaves them as they were.
    if (ec != std::errc() || end != last || first == last || value <= 0 || value > 65535) return false;
    *host = text.substr(0, colon);
    *port = value;
    return true;
}

// Returns at once; the connection starts from a later Update, which reads the fields filled in
// here.
void StartGameServerLogin(const std::string& host, int port, const GameServerLoginLimits& limits) {
    auto object = Platform::SceneObject::Create("GameServerLogin");
    Platform::DontDestroyOnLoad(object);
    auto login = object->AddComponent<GameServerLogin>();
    login->host = host;
    login->port = port;
    login->limits = limits;
}

}  // namespace Player
