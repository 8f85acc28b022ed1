// Network handlers: instances by registered type, Access and Send, Read and its errors, and
// what the request layer's log lines show of a login.
#include "NetTestSupport.h"

using namespace NetTest;

namespace NetHandlerTypes {

// Records what reaches Read and throws on demand. A null message is recorded too.
class LoginNet : public GameNetBase {
public:
    std::vector<std::shared_ptr<ErlKVMessage>> read;
    bool fail = false;
    void Read(std::shared_ptr<ErlKVMessage> message) override {
        // Recorded before the throw, so the count grows even for a message that Read then fails
        // on. The tests wait on that count.
        read.push_back(message);
        if (fail) throw std::runtime_error("LoginNet cannot read this");
    }
};
// The description lets getNet create the type from its type index, and the base entry is what
// makes it acceptable as a handler.
ORVANE_REFLECT(LoginNet) { b.template Base<GameNetBase>(); }

class BagNet : public GameNetBase {};
ORVANE_REFLECT(BagNet) { b.template Base<GameNetBase>(); }

// A handler type nobody described.
class HiddenNet : public GameNetBase {};

// Described, but not a handler.
struct NotANet {
    int x = 0;
};
// Described without a base, so getNet has to refuse it for not being a handler, not for being
// unknown.
ORVANE_REFLECT(NotANet) {}

}  // namespace NetHandlerTypes

using namespace NetHandlerTypes;

namespace {

class NetHandler : public NetFixture {};

}  // namespace

TEST_F(NetHandler, OneInstancePerRegisteredTypeUntilDispose) {
    auto login = GameNetBase::getNet<LoginNet>();
    ASSERT_TRUE(login);
    EXPECT_EQ(GameNetBase::getNet<LoginNet>(), login);
    EXPECT_EQ(GameNetBase::getNet(Platform::Reflect::TypeOf<LoginNet>()), login);
    // The two handler types are unrelated to each other, so both pointers are cast to the common
    // base to be compared.
    EXPECT_NE(std::static_pointer_cast<GameNetBase>(GameNetBase::getNet<BagNet>()), std::static_pointer_cast<GameNetBase>(login));
    // Four lookups have been made for two types: repeated ones, by template or by type index, add
    // no entry.
    EXPECT_EQ(GameNetBase::mNetHandlerDic().size(), 2u);

    GameNetBase::Dispose();
    EXPECT_TRUE(GameNetBase::mNetHandlerDic().empty());
    auto again = GameNetBase::getNet<LoginNet>();
    // The old handler is still held by this test, so its address cannot be reused and the
    // comparison does show a new instance.
    EXPECT_NE(again, login);

    EXPECT_THROW(GameNetBase::getNet<HiddenNet>(), InvalidCastException);
    EXPECT_THROW(GameNetBase::getNet(Platform::Reflect::TypeOf<NotANet>()), InvalidCastException);
    EXPECT_THROW(GameNetBase::getNet(std::type_index(typeid(int))), InvalidCastException);
    // Only the new LoginNet is left in the map: a refused type leaves no entry behind.
    EXPECT_EQ(GameNetBase::mNetHandlerDic().size(), 1u);
    EXPECT_EQ(again->ToString(), "LoginNet");
}

TEST_F(NetHandler, ReceiveReadsKeyValueMessagesAndLogsReadErrors) {
    auto login = GameNetBase::getNet<LoginNet>();
    ErlConnect unused;
    // Raw bytes are not a key-value message. Receive still calls Read, but with null, so a handler
    // has to expect that.
    ByteBuffer raw(std::vector<uint8_t>{1, 2});
    login->Receive(unused, std::any(&raw), State::Ok);
    ASSERT_EQ(login->read.size(), 1u);
    EXPECT_EQ(login->read[0], nullptr);

    login->fail = true;
    auto m = Message("r_ok");
    // The error state does not keep the message from Read. The exception thrown there stops inside
    // Receive and becomes one error line.
    login->Receive(unused, std::any(m), State::Error);
    ASSERT_EQ(login->read.size(), 2u);
    EXPECT_EQ(login->read[1], m);
    ASSERT_EQ(log_->Texts(CaptureLog::Level::Error).size(), 1u);
    // Searching backwards from position 0 matches only at the start, so this checks the prefix and
    // leaves open what follows the blank line.
    EXPECT_EQ(log_->Texts(CaptureLog::Level::Error)[0].rfind("Error:LoginNet cannot read this\n\n", 0), 0u);
}

TEST_F(NetHandler, AccessAndSendThroughTheServer) {
    // The script makes the server answer "bad" with an error, while other commands get its usual
    // "r_ok". Without escript the macro leaves the test here, skipped or failed.
    NET_START_SERVER("{\"bad\", [err]}.\n");
    // Marks the login as confirmed. Without it the Send below would be queued instead of reaching
    // the server.
    GameNetBase::isUidOk = true;
    auto c = OpenReady();
    EXPECT_EQ(GameNetBase::Ip, kHost);
    EXPECT_EQ(GameNetBase::Port, ServerPort());
    auto login = GameNetBase::getNet<LoginNet>();
    EventLog events;

    // Without a callback the reply reaches Read.
    auto m = Message("hello");
    login->Access(m);
    // No frame has run since Access, so the event was raised during the call itself. It carries
    // the message first and the handler as a raw base pointer second.
    auto access = events.Of(eOVNetEvent::AccessMsg);
    ASSERT_EQ(access.size(), 1u);
    EXPECT_EQ(std::any_cast<std::shared_ptr<ErlKVMessage>>(access[0].args[0]), m);
    EXPECT_EQ(std::any_cast<GameNetBase*>(access[0].args[1]), login.get());
    ASSERT_TRUE(Until([&] { return login->read.size() == 1; }));
    EXPECT_EQ(login->read[0]->Cmd(), "r_ok");
    // The reply carries the port of its request, which is how the two are matched.
    EXPECT_EQ(login->read[0]->getPort(), m->getPort());

    // An error in Read is logged and the link goes on; "r_err" names the callback's owner.
    login->fail = true;
    login->Access(Message("bad"));
    ASSERT_TRUE(Until([&] { return login->read.size() == 2; }));
    EXPECT_TRUE(AnyContains(log_->Texts(CaptureLog::Level::Error), "LoginNet cannot read this"));
    EXPECT_TRUE(AnyContains(log_->Texts(CaptureLog::Level::Debug), "Debug:LoginNet:Cmd : r_err"));
    login->fail = false;

    // Send: the reply goes to the manager's messageHandle.
    Inbox handled;
    ConnectManager::manager().messageHandle = handled.Fun();
    auto s = Message("sent");
    login->Send(s);
    EXPECT_EQ(events.Count(eOVNetEvent::SendMsg), 1);
    ASSERT_TRUE(Until([&] { return handled.got.size() == 1; }));
    EXPECT_EQ(handled.got[0].message->getPort(), s->getPort());
    // Still the two messages from Access: the reply to a Send goes past Read.
    EXPECT_EQ(login->read.size(), 2u);
    EXPECT_TRUE(c->isActive());

    // Before the login is confirmed a Send waits.
    GameNetBase::isUidOk = false;
    login->Send(Message("waits"));
    // The message is held in the list of DataAccess, and no frame runs afterwards to move it on.
    EXPECT_EQ(DataAccess::getInstance()->_list.size(), 1u);
}

TEST_F(NetHandler, APlantedTokenReachesThePeerButNoLogLine) {
    // For "note" the server also pushes a "notice" with a token of its own, so pushes are covered
    // as well as requests and replies.
    NET_START_SERVER("{\"note\", [{push, \"notice\", [{\"Token\", {str, \"push-Tok-77\"}}, {\"n\", 1}]}]}.\n");
    GameNetBase::isUidOk = true;
    // With info lines switched off, the searches for leaked values would pass without proving
    // anything.
    ASSERT_TRUE(OrvaneEngineCore::Log::ShowInfoLog());
    auto c = OpenReady();
    Inbox pushes;
    DataAccess::getInstance()->defaultHandle = pushes.Fun();
    auto login = GameNetBase::getNet<LoginNet>();
    login->Access(Message("login", {{"user", Str("bob")}, {"token", Str("s3cr3t-Tok")}, {"PassWord", Str("hunter2")}}),
                  {}, SendType::SendLogin);
    // The echo carries the values back, so the reply's line has them too.
    ASSERT_TRUE(Until([&] { return login->read.size() == 1; }));
    login->Access(Message("note"));
    ASSERT_TRUE(Until([&] { return pushes.got.size() == 1; }));

    // What the server printed shows that the real values were sent: masking must touch the log
    // text and never the message.
    auto lines = Requests();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("token=\"s3cr3t-Tok\""), std::string::npos);
    EXPECT_NE(lines[0].find("PassWord=\"hunter2\""), std::string::npos);
    EXPECT_EQ(StringValue(login->read[0], "token"), "s3cr3t-Tok");
    // Lines of every level are taken, and the searches use fragments, so a value that was cut or
    // partly masked would be found too.
    std::vector<std::string> all = log_->Texts();
    EXPECT_FALSE(AnyContains(all, "s3cr3t")) << "a token was logged";
    EXPECT_FALSE(AnyContains(all, "hunter2")) << "a password was logged";
    EXPECT_FALSE(AnyContains(all, "push-Tok")) << "a pushed token was logged";
    // Only the value is replaced. The key stays readable, and so does the user name beside it.
    EXPECT_TRUE(AnyContains(log_->Texts(CaptureLog::Level::Info), "token:***"));
    EXPECT_TRUE(AnyContains(log_->Texts(CaptureLog::Level::Info), "user:\"bob\"") || AnyContains(log_->Texts(CaptureLog::Level::Info), "user:bob"));
    // A push's values only at debug level, masked there too.
    EXPECT_TRUE(AnyContains(log_->Texts(CaptureLog::Level::Debug), "Token:***"));
    // The search is case-sensitive, so the masked "token:***" of the login does not count here.
    // Only the pushed "Token" would.
    EXPECT_FALSE(AnyContains(log_->Texts(CaptureLog::Level::Info), "Token:"));
}
