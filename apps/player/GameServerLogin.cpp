#include "apps/player/GameServerLogin.h"

#include <charconv>
#include <memory>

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
std::string Text(const std::shared_ptr<ErlKVMessage>& message, const std::string& key) {
    auto s = std::dynamic_pointer_cast<ErlString>(message ? message->getValue(key) : nullptr);
    return s ? s->Value() : std::string();
}
}  // namespace

// The login handler: its reply confirms the link, so the requests that wait for it may go.
class LoginNet : public GameNetBase {
public:
    void SendLogin() {
        auto message = std::make_shared<ErlKVMessage>("login");
        message->addValue("uid", std::make_shared<ErlString>("player"));
        Access(message,
               ReceiveFun(this, "login", [](Connect&, const std::any& reply, NetDef::ReceiveFunState state) {
                   if (state != NetDef::ReceiveFunState::Ok) {
                       Platform::Log::Error("GameServerLogin: login refused (state " + std::to_string(static_cast<int>(state)) + ")");
                       return;
                   }
                   isUidOk = true;
                   Platform::Log::Info("GameServerLogin: login ok, uid " + Text(AsKVMessage(reply), "uid"));
               }),
               NetDef::SendType::SendLogin);
    }
};
ORVANE_REFLECT(LoginNet) { b.template Base<GameNetBase>(); }

class GameServerLogin : public Platform::Behaviour {
public:
    std::string host;
    int port = 0;

    void Update() override {
        // The application object owns the connection poll; it exists once its start chain ends.
        if (started_ || !OVApplication::IsInited) return;
        started_ = true;
        GameNetBase::Ip = host;
        GameNetBase::Port = port;
        DataAccess::getInstance()->defaultHandle =
            ReceiveFun(this, "push", [](Connect&, const std::any& m, NetDef::ReceiveFunState) {
                auto message = AsKVMessage(m);
                Platform::Log::Info("GameServerLogin: push " + Text(message, "cmd") + ": " + Text(message, "text"));
            });
        Platform::Log::Info("GameServerLogin: connecting to " + host + ":" + std::to_string(port));
        ConnectManager::manager().factory->newConnect(host, port, CallBackHandle("gameServerReady", [] {
            Platform::Log::Info("GameServerLogin: connected");
            GameNetBase::getNet<LoginNet>()->SendLogin();
        }));
    }

private:
    bool started_ = false;
};
ORVANE_REFLECT(GameServerLogin) { b.template Base<Platform::Behaviour>(); }

bool ParseGameServer(const std::string& text, std::string* host, int* port) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    int value = 0;
    const char* first = text.data() + colon + 1;
    const char* last = text.data() + text.size();
    auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last || first == last || value <= 0 || value > 65535) return false;
    *host = text.substr(0, colon);
    *port = value;
    return true;
}

void StartGameServerLogin(const std::string& host, int port) {
    auto object = Platform::SceneObject::Create("GameServerLogin");
    Platform::DontDestroyOnLoad(object);
    auto login = object->AddComponent<GameServerLogin>();
    login->host = host;
    login->port = port;
}

}  // namespace Player
