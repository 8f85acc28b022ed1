// The request layer against the escript game server: the send gates, replies and pushes,
// serials, refusals, reconnect with resending, and the ping every 600th poll.
#include "NetTestSupport.h"
#include "OrvaneEngineCore/Compress/ZIPUtil.h"

using namespace NetTest;
using OrvaneEngineCore::ArgumentException;

namespace {

// Request takes a command all the way through ConnectManager to the test server. The serial it
// returns ties three things together in the tests: the number of the pending entry, the line the
// server logs and the port of the reply.
class ErlRequest : public NetFixture {
protected:
    // Sends through the manager to the server; the serial the request took.
    int Request(const std::string& cmd, SendType type, ReceiveFun fun = {},
                std::vector<std::pair<std::string, ErlTypePtr>> entries = {}) {
        auto m = Message(cmd, std::move(entries));
        ConnectManager::manager().sendMessage(kHost, ServerPort(), m, std::move(fun), {}, type);
        return m->getPort();
    }
};

}  // namespace

// The table pins down the gates. isDropSend stops both types tried with it, even a login.
// Otherwise SendLogin passes, while SendNormal and SendNoReSend need isUidOk, and SendNormal is
// also held while isReCounecting is set.
TEST_F(ErlRequest, SendGates) {
    // Both commands are answered with silence, so no reply takes an entry out of the list and the
    // pending count can only grow.
    NET_START_SERVER("{\"gate\", [silence]}.\n{\"mark\", [silence]}.\n");
    auto c = OpenReady();
    struct Row {
        bool uidOk, reconnecting, dropSend;
        SendType type;
        bool sent;
    };
    const Row rows[] = {
        {false, false, false, SendType::SendNormal, false},  {false, false, false, SendType::SendNoReSend, false},
        {false, false, false, SendType::SendLogin, true},    {true, false, false, SendType::SendNormal, true},
        {true, false, false, SendType::SendNoReSend, true},  {true, true, false, SendType::SendNormal, false},
        {true, true, false, SendType::SendLogin, true},      {true, false, true, SendType::SendNormal, false},
        {false, false, true, SendType::SendLogin, false},
    };
    size_t pending = 0;
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE("row " + std::to_string(i));
        GameNetBase::isUidOk = r.uidOk;
        GameNetBase::isReCounecting = r.reconnecting;
        GameNetBase::isDropSend = r.dropSend;
        // The row index travels as an entry, so the server's line names both the serial and the
        // row it belongs to.
        int serial = Request("gate", r.type, {}, {{"row", Int(static_cast<int>(i))}});
        // Every request is kept, sent or not.
        EXPECT_EQ(DataAccess::getInstance()->_list.size(), ++pending);
        // The mark must get through whatever the row did, so both blocking flags are cleared
        // first. isUidOk may stay false, since a login does not need it.
        GameNetBase::isDropSend = GameNetBase::isReCounecting = false;
        Request("mark", SendType::SendLogin, {}, {{"row", Int(static_cast<int>(i))}});
        // The mark is kept as well, so each row adds two entries: 1 and 2 for row 0, 3 and 4 for
        // row 1, 18 at the end.
        ++pending;
        // The link keeps order: once the mark is there, the row's request is there or never comes.
        ASSERT_TRUE(server_->WaitLines("req 1 mark", i + 1));
        bool seen = false;
        for (auto& line : Requests()) seen |= line == "gate " + std::to_string(serial) + " row=" + std::to_string(i);
        EXPECT_EQ(seen, r.sent);
    }
    // A gate only holds a request back; it must not close the link.
    EXPECT_TRUE(c->isActive());
}

TEST_F(ErlRequest, RepliesAndPushes) {
    NET_START_SERVER(
        "{\"plain\", [ok]}.\n{\"okmsg\", [{ok, \"ok\"}]}.\n{\"denied\", [{ok, \"denied\"}]}.\n"
        "{\"quiet\", [{ok, \"denied\"}]}.\n{\"failed\", [err]}.\n"
        "{\"pushme\", [{push, \"notice\", [{\"n\", 5}, {\"t\", {str, \"hi\"}}]}]}.\n");
    // Without this the SendNormal and SendNoReSend requests below would be kept but never reach
    // the server.
    GameNetBase::isUidOk = true;
    auto c = OpenReady();
    struct Row {
        const char* cmd;
        State state;
        const char* errorText;  // of ReceiveMsgError; null: none raised
        // False only for quiet: its state is still Error, but its callback clears IsErrorTips, so
        // no ReceiveMsgError may follow.
        bool errorTips;
    };
    for (const Row& r : {Row{"plain", State::Ok, nullptr, true}, Row{"okmsg", State::Ok, nullptr, true},
                         Row{"denied", State::Error, "denied", true}, Row{"quiet", State::Error, nullptr, false},
                         Row{"failed", State::SystemError, "SystemError", true}}) {
        SCOPED_TRACE(r.cmd);
        EventLog events;
        std::vector<std::string> order;
        // Events and the callback write to the same vector, so their order relative to each other
        // can be checked, not just that each happened.
        events.also = [&](const EventLog::Event& e) { order.push_back(OrvaneEngineCore::EnumText(e.key)); };
        Inbox replies;
        // The lambda refers to locals of this loop pass, so the pass must not end before the reply
        // has come; the Until below sees to that.
        ReceiveFun fun(&replies, "callback", [&](Connect&, const std::any& m, State s) {
            order.push_back("callback");
            replies.got.push_back({AsKVMessage(m), s});
            // A callback that shows the error itself turns the event off.
            if (!r.errorTips) AsKVMessage(m)->IsErrorTips(false);
        });
        int serial = Request(r.cmd, SendType::SendNormal, fun);
        ASSERT_TRUE(Until([&] { return !replies.got.empty(); }));
        EXPECT_EQ(replies.got[0].state, r.state);
        EXPECT_EQ(replies.got[0].message->getPort(), serial);
        // ReceiveMsg comes before the callback and ReceiveMsgError after it. That order is what
        // lets a callback suppress the error event by clearing IsErrorTips.
        std::vector<std::string> expected{"ReceiveMsg", "callback"};
        if (r.errorText) expected.push_back("ReceiveMsgError");
        EXPECT_EQ(order, expected);
        // For a matched reply the first argument of ReceiveMsg is the pending entry itself, not
        // the message. Entries dropped on reconnect raise the same event with no arguments.
        auto matched = events.Of(eOVNetEvent::ReceiveMsg).at(0);
        EXPECT_EQ(std::any_cast<std::shared_ptr<ErlEntry>>(matched.args[0])->number, serial);
        if (r.errorText) {
            auto err = events.Of(eOVNetEvent::ReceiveMsgError).at(0);
            EXPECT_EQ(std::any_cast<std::string>(err.args[0]), r.errorText);
            EXPECT_EQ(std::any_cast<State>(err.args[1]), r.state);
        }
        // The entry leaves the list once its reply is matched, whether the state is Ok, Error or
        // SystemError.
        EXPECT_TRUE(DataAccess::getInstance()->_list.empty());
    }
    {
        SCOPED_TRACE("push");
        Inbox pushes;
        // A push belongs to no pending request, so it goes to defaultHandle instead of a request's
        // own callback.
        DataAccess::getInstance()->defaultHandle = pushes.Fun();
        Request("pushme", SendType::SendNoReSend);
        ASSERT_TRUE(Until([&] { return !pushes.got.empty(); }));
        auto m = pushes.got[0].message;
        EXPECT_EQ(pushes.got[0].state, State::Ok);
        EXPECT_EQ(m->Cmd(), "notice");
        EXPECT_EQ(StringValue(m, "cmd"), "notice");
        // The command is also stored as an entry named cmd, after the pushed n and t, so code that
        // walks the keys meets it last.
        EXPECT_EQ(m->Key().back(), "cmd");
        EXPECT_EQ(m->getValue("n")->getValueString(), "5");
        EXPECT_EQ(StringValue(m, "t"), "hi");
        // Its request had no reply of its own and is still waiting.
        EXPECT_EQ(DataAccess::getInstance()->_list.size(), 1u);
    }
}

TEST_F(ErlRequest, SerialsAndDroppedReplies) {
    // plain has no line in this script, yet the blocks below wait for its reply: the server
    // answers unlisted commands too.
    NET_START_SERVER("{\"first\", [silence]}.\n{\"late\", [{delay, 100}, ok]}.\n");
    GameNetBase::isUidOk = true;
    auto c = OpenReady();
    // Sits in front of DataAccess and counts the decoded messages. The last block needs it,
    // because a dropped reply leaves no other trace to wait for.
    auto counting = std::make_shared<CountingPort>(DataAccess::getInstance());
    c->portHandler(counting);
    auto& list = DataAccess::getInstance()->_list;
    {
        SCOPED_TRACE("two pending with one serial: the older is taken");
        Inbox older, newer;
        {
            SerialScope serial(4000);
            Request("first", SendType::SendNormal, older.Fun());
        }
        {
            // The second scope starts at 4000 again, so two pending entries now carry the same
            // number.
            SerialScope serial(4000);
            Request("plain", SendType::SendNormal, newer.Fun());
        }
        // The server stays silent on first and answers plain, but the reply carries only 4000, so
        // it goes to the callback of first, the entry that was added earlier.
        ASSERT_TRUE(Until([&] { return !older.got.empty(); }));
        EXPECT_EQ(older.got[0].message->getPort(), 4000);
        EXPECT_TRUE(newer.got.empty());
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0]->number, 4000);
        list.clear();
    }
    {
        SCOPED_TRACE("an unknown serial is ignored");
        EventLog events;
        Inbox late, after;
        Request("late", SendType::SendNormal, late.Fun());
        // The reply to late is held back by the server's delay, and nothing is polled before this
        // line, so it is sure to find its entry gone.
        list.clear();
        Request("plain", SendType::SendNormal, after.Fun());
        ASSERT_TRUE(Until([&] { return !after.got.empty(); }));
        EXPECT_TRUE(late.got.empty());
        // Only the reply to plain is counted; one that matches no entry raises no ReceiveMsg.
        EXPECT_EQ(events.Count(eOVNetEvent::ReceiveMsg), 1);
    }
    {
        SCOPED_TRACE("replies dropped while isDropRecv");
        // Earlier blocks have already been counted, so start over: 1 then means the reply to the
        // request below.
        counting->decoded = 0;
        GameNetBase::isDropRecv = true;
        Inbox dropped;
        Request("plain", SendType::SendNormal, dropped.Fun());
        // Waits for the decoding, not for the callback, which must not run. The entry stays
        // pending, since a dropped reply is never matched with it.
        ASSERT_TRUE(Until([&] { return counting->decoded == 1; }));
        EXPECT_TRUE(dropped.got.empty());
        EXPECT_EQ(list.size(), 1u);
        GameNetBase::isDropRecv = false;
    }
}

TEST_F(ErlRequest, AnOversizedRequestRaisesAndIsNotKept) {
    NET_START_SERVER("{\"big\", [ok]}.\n");
    GameNetBase::isUidOk = true;
    auto c = OpenReady();
    // The longest text whose frame body still fits in the 16-bit length, found with the codec's
    // own compression; one byte more is refused.
    auto bodyOf = [](size_t n) {
        ByteBuffer b;
        Message("big", {{"t", Str(std::string(n, 'q'))}})->bytesWrite(b);
        return OrvaneEngineCore::ZIPUtil::Compress(b.toArray()).size();
    };
    // The search goes up one byte at a time and stops at the n that fits while n + 1 does not.
    // That holds only if the starting length fits too.
    size_t n = 65000;
    while (bodyOf(n + 1) <= static_cast<size_t>(ErlConnect::MAX_BODY_LENGTH)) ++n;
    auto& list = DataAccess::getInstance()->_list;
    Inbox fits;
    Request("big", SendType::SendNormal, fits.Fun(), {{"t", Str(std::string(n, 'q'))}});
    EXPECT_EQ(list.size(), 1u);
    // The request raises to its caller and must leave no entry behind: the list still holds just
    // the one that fits.
    EXPECT_THROW(Request("big", SendType::SendNormal, {}, {{"t", Str(std::string(n + 1, 'q'))}}), ArgumentException);
    EXPECT_EQ(list.size(), 1u);
    // The reply is collected only after the refusal, so this also shows that the refused request
    // did not disturb the link.
    ASSERT_TRUE(Until([&] { return !fits.got.empty(); }));
    EXPECT_EQ(fits.got[0].state, State::Ok);
    EXPECT_TRUE(list.empty());
}

TEST_F(ErlRequest, ReconnectDropsLoginsAndResendsTheRestInOrderOnTheNewStream) {
    // n, nr and lg get no answer and bye makes the server close the link, so all six requests are
    // still pending when it goes down.
    NET_START_SERVER("{\"n\", [silence]}.\n{\"nr\", [silence]}.\n{\"lg\", [silence]}.\n{\"bye\", [close]}.\n");
    GameNetBase::isUidOk = true;
    auto first = OpenReady();
    std::vector<int> kept;
    kept.push_back(Request("n", SendType::SendNormal, {}, {{"i", Int(1)}}));
    Request("nr", SendType::SendNoReSend);
    Request("lg", SendType::SendLogin);
    kept.push_back(Request("n", SendType::SendNormal, {}, {{"i", Int(2)}}));
    kept.push_back(Request("n", SendType::SendNormal, {}, {{"i", Int(3)}}));
    Request("bye", SendType::SendNoReSend);
    ASSERT_TRUE(Until([&] { return !first->socket->Connected(); }));
    // All six must have arrived on the first connection, so that what appears on the second can
    // only come from resending.
    ASSERT_TRUE(server_->WaitLines("req 1 ", 6));

    auto second = OpenReady();
    ASSERT_TRUE(server_->WaitLines("conn 2 open 1002 2003"));
    // Created after the second connection is open, so it records only what reaccess raises.
    EventLog events;
    // Walks the pending requests: SendNormal ones go out again over the new link under their old
    // serials, the others are dropped, and Reconnect is raised last.
    DataAccess::getInstance()->reaccess(second);
    ASSERT_TRUE(server_->WaitLines("req 2 ", 3));
    EXPECT_EQ(Requests(2), (std::vector<std::string>{"n " + std::to_string(kept[0]) + " i=1", "n " + std::to_string(kept[1]) + " i=2",
                                                     "n " + std::to_string(kept[2]) + " i=3"}));
    auto dropped = events.Of(eOVNetEvent::ReceiveMsg);
    // The three are nr, lg and bye. Each raises ReceiveMsg without arguments, as there is no reply
    // to go with it.
    EXPECT_EQ(dropped.size(), 3u);
    for (auto& e : dropped) EXPECT_TRUE(e.args.empty());
    EXPECT_EQ(events.Count(eOVNetEvent::Reconnect), 1);
    EXPECT_EQ(events.events.back().key, eOVNetEvent::Reconnect);
    // Resending does not take a request off the list; it still waits for its reply, in the
    // original order.
    ASSERT_EQ(DataAccess::getInstance()->_list.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(DataAccess::getInstance()->_list[i]->number, kept[i]);
    bool noticed = false;
    // The text says that there was a reconnect and that whoever needs to fetch data actively
    // should take note.
    for (auto& l : log_->Texts(CaptureLog::Level::Info)) noticed |= l.find("重连通知，有需要主动取数据的关注下") != std::string::npos;
    EXPECT_TRUE(noticed);
}

TEST_F(ErlRequest, PingEvery600thPollOnceTheLinkIsConfirmed) {
    NET_START_SERVER("");
    auto c = OpenReady();
    EventLog events;
    Factory().pingDelay = 600;
    // Opening the link may already have polled, so the count is set back to 0: 599 polls must give
    // nothing and the next one the first ping.
    Factory().pingtime = 0;
    auto& list = DataAccess::getInstance()->_list;
    for (int i = 0; i < 599; ++i) Frame();
    EXPECT_EQ(events.Count(eOVNetEvent::AccessMsg), 0);
    Frame();
    // Before isUidOk the ping waits, unsent; one more every 600 polls.
    ASSERT_EQ(events.Count(eOVNetEvent::AccessMsg), 1);
    EXPECT_EQ(list.size(), 1u);
    for (int i = 0; i < 600; ++i) Frame();
    EXPECT_EQ(list.size(), 2u);
    // As a SendNoReSend request a ping is never sent again after a reconnect.
    EXPECT_EQ(list[1]->type, SendType::SendNoReSend);
    EXPECT_EQ(std::any_cast<std::shared_ptr<ErlKVMessage>>(events.Of(eOVNetEvent::AccessMsg)[1].args[0])->Cmd(), "echo");

    GameNetBase::isUidOk = true;
    for (int i = 0; i < 600; ++i) Frame();
    // The third ping comes at poll 1800 and is the first that may leave, since isUidOk is now set.
    ASSERT_EQ(events.Count(eOVNetEvent::AccessMsg), 3);
    int serial = list.back()->number;
    ASSERT_TRUE(WaitRequest("echo " + std::to_string(serial)));
    // Answered a quarter of a second later on the test clock.
    clock_->Advance(0.25);
    // The reply takes the third entry away. The two unsent pings stay, because no reply can ever
    // come for them.
    ASSERT_TRUE(Until([&] { return list.size() == 2; }));
    EXPECT_EQ(Requests().size(), 1u);
    // 0.25 seconds on the test clock is 250 milliseconds; the link and the static PINGTIME must
    // agree.
    EXPECT_EQ(c->ping(), 250);
    EXPECT_FLOAT_EQ(GameNetBase::PINGTIME, 250.0f);
    // Clears the two leftover entries, both SendNoReSend.
    DataAccess::getInstance()->removeReConnect();
    EXPECT_TRUE(list.empty());
}

// The serial index against a plain list walked oldest first: duplicate serials, serials that
// share buckets, holes closed by compaction, removals during a newest-first walk.
TEST(PendingRequests, MatchesAPlainListUnderRandomUse) {
    PendingList list;
    std::vector<std::shared_ptr<ErlEntry>> model;
    // Only the serial and the type matter to the list, so the connection, callback, arguments and
    // bytes stay empty.
    auto make = [](int serial, SendType type) {
        return std::make_shared<ErlEntry>(nullptr, serial, ReceiveFun{}, std::vector<std::any>{}, ByteBuffer{}, type);
    };
    uint32_t seed = 12345;
    // The seed is fixed, so a failing step can be repeated. The comma returns bits 8 to 23,
    // because the lowest bits of such a generator repeat after very few steps.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
    for (int step = 0; step < 20000; ++step) {
        uint32_t r = next();
        // Of every 100 values 55 add, 42 take and 3 sweep, so the list grows over the run and the
        // lookups meet more and more entries.
        if (r % 100 < 55) {
            // Few distinct serials, many repeats; some far apart with equal low bits.
            int serial = static_cast<int>(next() % 300) * ((r & 1) ? 1 : 1024) - 5;
            auto e = make(serial, (r & 2) ? SendType::SendNormal : SendType::SendLogin);
            list.push_back(e);
            model.push_back(e);
        } else if (r % 100 < 97) {
            // Drawn from the same sets as the added serials, -5 to 294 or steps of 1024 up to
            // 306171, so hits, repeats and misses all occur.
            int serial = static_cast<int>(next() % 300) * ((r & 1) ? 1 : 1024) - 5;
            auto it = std::find_if(model.begin(), model.end(), [&](auto& e) { return e->number == serial; });
            auto want = it == model.end() ? nullptr : *it;
            if (it != model.end()) model.erase(it);
            ASSERT_EQ(list.takeOldest(serial), want) << "step " << step;
        } else {
            // The callback adds an entry, as a handler of the event it raises may.
            std::vector<std::shared_ptr<ErlEntry>> removed, expected;
            // The expected order is read off the model backwards, before its entries are erased.
            for (auto it = model.rbegin(); it != model.rend(); ++it)
                if ((*it)->type == SendType::SendLogin) expected.push_back(*it);
            std::erase_if(model, [](auto& e) { return e->type == SendType::SendLogin; });
            list.removeNewestFirst([](const ErlEntry& e) { return e.type == SendType::SendLogin; },
                                   [&](const std::shared_ptr<ErlEntry>& e) {
                                       removed.push_back(e);
                                       // Adds once per sweep. The new entry is SendNormal, so the
                                       // sweep must leave it alone, and as the model has already
                                       // been cleaned it ends up last in both.
                                       if (removed.size() == 1) {
                                           auto added = make(7, SendType::SendNormal);
                                           list.push_back(added);
                                           model.push_back(added);
                                       }
                                   });
            ASSERT_EQ(removed, expected) << "step " << step;
        }
        ASSERT_EQ(list.size(), model.size());
        // The whole content is compared every 500 steps, the size after each. The index check
        // takes every 37th element, as list[i] must give the i-th live entry whatever gaps
        // removals left.
        if (step % 500 == 0) {
            ASSERT_EQ(std::vector<std::shared_ptr<ErlEntry>>(list.begin(), list.end()), model) << "step " << step;
            for (size_t i = 0; i < model.size(); i += 37) ASSERT_EQ(list[i], model[i]);
        }
    }
    list.clear();
    EXPECT_TRUE(list.empty());
    // Serial 7 was in use during the run, so this fails if clear empties the entries but leaves
    // the serial index behind.
    EXPECT_EQ(list.takeOldest(7), nullptr);
}
