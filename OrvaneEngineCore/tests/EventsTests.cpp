/*
 * Checks which handlers a message hub calls, in what order, and how many slots a key keeps when
 * handlers change the hub in the middle of a send. Bus is the harness for this: its handlers
 * append their name to a string and may run an action, and Slots reads the table behind a key.
 * Later tests cover handler identity, the shared argument vector, the separate tables for
 * integers, enum types and objects, and what is logged when a handler throws.
 */
#include <gtest/gtest.h>

#include "tests/support/CoreLogCapture.h"

#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include "OrvaneEngineCore/Events/MessageCenter.h"
#include "OrvaneEngineCore/Log/Log.h"

using namespace OrvaneEngineCore;

namespace {

// Handlers named by one letter that record their calls and may run an action while called.
struct Bus {
    MessageCenter hub;
    std::string calls;
    std::map<std::string, std::function<void()>> actions;

    // Each call makes a new delegate, yet b.H("B") removes the one added earlier because delegates
    // compare by target and name; the lambda plays no part.
    MessageEventParams H(const std::string& name) {
        return MessageEventParams(this, name, [this, name](MessageArgs&) {
            calls += name;
            // A copy: the action may erase itself from the table while it runs.
            if (auto it = actions.find(name); it != actions.end()) std::function<void()>(it->second)();
        });
    }
    void Add(int key, const std::string& names) {
        for (char c : names) hub.AddListener(key, H(std::string(1, c)));
    }
    // calls is cleared first, so the result covers one send with its nested sends. Actions use
    // hub.SendMessage directly, since Send would wipe what the outer send has recorded.
    std::string Send(int key) {
        calls.clear();
        hub.SendMessage(key);
        return calls;
    }
    // Counts slots, including those a removal has emptied; -1 tells an absent key from one that is
    // present.
    int Slots(int key) {
        auto it = hub.MsgEventDic()->find(key);
        return it == hub.MsgEventDic()->end() ? -1 : static_cast<int>(it->second->size());
    }
};

using Capture = OrvaneTest::CoreLogCapture;

// Red and Circle share the value 1, so a table keyed by the number alone would mix them up.
enum class Color { Red = 1, Green = 2 };
enum class Shape { Circle = 1 };

}  // namespace

// The rows fix the rules for changes made during a send: a removed handler is no longer called but
// its slot stays, an added one goes to the end and waits for the next send, and emptied slots are
// squeezed out when the outermost send finishes.
TEST(MessageCenter, DispatchWhileMutating) {
    struct Row {
        const char* what;
        const char* handlers;                 // on key 1
        const char* actor;                    // the handler that acts while called
        std::function<void(Bus&)> action;
        const char* first;                    // calls of the send that mutates
        const char* second;                   // calls of the next send
        int slotsAfter;                       // slots of key 1 after the first send (-1: key absent)
    } rows[] = {
        {"added during the send waits for the next", "AB", "A", [](Bus& b) { b.Add(1, "C"); }, "AB", "ABC", 3},
        {"removed before its turn is not called", "ABC", "A",
         [](Bus& b) { b.hub.RemoveListener(1, b.H("B")); }, "AC", "AC", 2},
        {"self-removal leaves a slot until the send ends", "AB", "B",
         [](Bus& b) {
             b.hub.RemoveListener(1, b.H("B"));
             EXPECT_EQ(b.Slots(1), 2);
         },
         "AB", "A", 1},
        {"removed and re-added goes to the end", "ABC", "A",
         [](Bus& b) {
             // B's old slot stays empty, giving A, empty, C, D, B. The first send calls A and C;
             // compaction then leaves four slots, so the second runs A, C, D, B.
             b.hub.RemoveListener(1, b.H("B"));
             b.Add(1, "D");
             b.Add(1, "B");
         },
         "AC", "ACDB", 4},
        {"dropping the key does not stop the send", "AB", "A", [](Bus& b) { b.hub.RemoveListener(1); }, "AB", "", -1},
        {"clearing all tables does not stop the send", "AB", "A", [](Bus& b) { b.hub.RemoveAllListener(); }, "AB", "",
         -1},
        {"nested send of another key is not compacted at depth 2", "AB", "A",
         [](Bus& b) {
             b.hub.RemoveListener(2, b.H("Y"));
             b.hub.SendMessage(2);
             EXPECT_EQ(b.Slots(2), 2);
         },
         "AXB", "AB", 2},
        {"nested send of the same key", "AB", "A",
         [](Bus& b) {
             b.actions.erase("A");
             // B is removed before either send reaches it, so A runs once in each and B in
             // neither: AA.
             b.hub.RemoveListener(1, b.H("B"));
             b.hub.SendMessage(1);
             EXPECT_EQ(b.Slots(1), 2);  // depth 2: not compacted yet
         },
         "AA", "A", 1},
    };
    for (const Row& r : rows) {
        Bus b;
        b.Add(1, r.handlers);
        b.Add(2, "XY");
        b.actions[r.actor] = [&b, &r] {
            // Erased first so that later calls of the actor, in a nested send or the second one,
            // just record its name. The captures b and r stay usable because H runs a copy of this
            // lambda.
            b.actions.erase(r.actor);  // act once
            r.action(b);
        };
        EXPECT_EQ(b.Send(1), r.first) << r.what;
        EXPECT_EQ(b.Slots(1), r.slotsAfter) << r.what;
        EXPECT_EQ(b.Send(1), r.second) << r.what;
    }
}

TEST(MessageCenter, DuplicatesRemovalAndQueries) {
    Bus b;
    b.Add(1, "AA");
    EXPECT_EQ(b.Slots(1), 1);
    EXPECT_TRUE(b.hub.ContainedEvent(1, b.H("A")));
    EXPECT_FALSE(b.hub.ContainedEvent(1, b.H("B")));
    b.hub.RemoveListener(1, b.H("A"));
    // All handlers removed: the key stays (with its empty slot) until it is sent once.
    EXPECT_TRUE(b.hub.ContainedEvent(1));
    EXPECT_FALSE(b.hub.ContainedEvent(1, b.H("A")));
    // Nothing is left to call, but the send still compacts the table, and a key without slots is
    // dropped.
    EXPECT_EQ(b.Send(1), "");
    EXPECT_FALSE(b.hub.ContainedEvent(1));
    // Removing absent handlers or keys does nothing.
    b.hub.RemoveListener(9, b.H("A"));
    b.hub.RemoveListener(9);
    EXPECT_EQ(b.Send(9), "");

    // Identity is function and target: a delegate on another target is another handler.
    Bus other;
    b.hub.AddListener(3, b.H("A"));
    b.hub.AddListener(3, other.H("A"));
    EXPECT_EQ(b.Slots(3), 2);
}

TEST(MessageCenter, EveryHandlerGetsTheSameArray) {
    MessageCenter hub;
    std::vector<const MessageArgs*> seen;
    hub.AddListener(1, MessageEventParams("first", [&](MessageArgs& a) {
        seen.push_back(&a);
        // The vector is passed by reference, so the second handler finds this 7 behind the
        // sender's own "x", at index 1.
        a.push_back(std::any(7));
    }));
    hub.AddListener(1, MessageEventParams("second", [&](MessageArgs& a) {
        seen.push_back(&a);
        EXPECT_EQ(std::any_cast<int>(a.at(1)), 7);
    }));
    MessageArgs args{std::any(std::string("x"))};
    hub.SendMessage(1, args);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], &args);
    EXPECT_EQ(seen[1], &args);
}

TEST(MessageCenter, TablesAndEnumTypesAreKeptApart) {
    MessageCenter hub;
    std::string calls;
    hub.AddListener(1, MessageEventParams("int", [&](MessageArgs&) { calls += "i"; }));
    hub.AddListener_Enum(Color::Red, MessageEventParams("red", [&](MessageArgs&) { calls += "r"; }));
    hub.AddListener_Enum(Shape::Circle, MessageEventParams("circle", [&](MessageArgs&) { calls += "c"; }));
    struct Note : MessageParams {
        int n = 5;
    };
    hub.AddListener_Obj(1, MessageEvent_New("obj", [&](const std::shared_ptr<MessageParams>& m) {
        // The static_cast depends on Note being the type sent to this key; nothing checks it at
        // run time.
        calls += "o" + std::to_string(static_cast<Note*>(m.get())->n);
    }));
    hub.SendMessage_Enum(Color::Red);
    hub.SendMessage_Enum(Shape::Circle);
    hub.SendMessage_Enum(Color::Green);
    hub.SendMessage(1);
    hub.SendMessage_Obj(1, std::make_shared<Note>());
    EXPECT_EQ(calls, "rcio5");
    EXPECT_TRUE(hub.ContainedEvent(Color::Red));
    EXPECT_FALSE(hub.ContainedEvent(Color::Green));
    hub.RemoveListener_Enum(Color::Red);
    EXPECT_FALSE(hub.ContainedEvent(Color::Red));
    EXPECT_TRUE(hub.ContainedEvent(Shape::Circle));
    EXPECT_TRUE(hub.ContainedEvent_Obj(1));
    hub.RemoveListener_ObjNew(1);
    EXPECT_FALSE(hub.ContainedEvent_Obj(1));
    EXPECT_TRUE(hub.ContainedEvent(1));
}

namespace {
struct Listener {
    std::string ToString() const { return "Listener#7"; }
    void Fail(MessageArgs&) { throw std::invalid_argument("boom"); }
};
}  // namespace

TEST(MessageCenter, HandlerErrorLogsTwoLinesAndDispatchGoesOn) {
    auto sink = std::make_shared<Capture>();
    Log::Init(sink);
    Log::Level = Log::LogLevel::All;
    MessageCenter hub;
    Listener listener;
    std::string calls;
    hub.AddListener(42, MessageEventParams("one", [&](MessageArgs&) { calls += "1"; }));
    // The throwing handler stands between the other two, so "13" shows that the error ends its own
    // call and not the send.
    hub.AddListener(42, MessageEventParams(&listener, &Listener::Fail, "Listener::Fail"));
    hub.AddListener(42, MessageEventParams("three", [&](MessageArgs&) { calls += "3"; }));
    hub.AddListener_Enum(Color::Green, MessageEventParams(&listener, &Listener::Fail, "Listener::Fail"));
    hub.SendMessage(42);
    hub.SendMessage_Enum(Color::Green);
    // Restored ahead of the checks: a failed ASSERT returns at once and would leave the sink
    // installed for later tests.
    Log::Level = Log::LogLevel::Off;
    Log::Init(nullptr);

    EXPECT_EQ(calls, "13");
    // Two failed calls with two lines each. rfind(text, 0) == 0 tests just the start of a line, so
    // what follows may vary; Green appears by its value, 2.
    ASSERT_EQ(sink->Texts().size(), 4u);
    EXPECT_EQ(sink->Texts()[0].rfind("Error:事件派发出错请检查：42E:std::invalid_argument: boom", 0), 0u) << sink->Texts()[0];
    EXPECT_EQ(sink->Texts()[1].rfind("Error:事件派发出错函数:Listener::Fail***Listener#7\n", 0), 0u) << sink->Texts()[1];
    EXPECT_EQ(sink->Texts()[2].rfind("Error:事件派发出错请检查：2E:", 0), 0u) << sink->Texts()[2];
    // The depth is back at rest: a later send compacts again.
    hub.RemoveListener(42, MessageEventParams("one", [](MessageArgs&) {}));
    hub.SendMessage(42);
    // If the throw had left the depth raised, this send would not count as the outermost one and
    // the emptied slot would remain, giving 3 instead of 2.
    EXPECT_EQ(hub.MsgEventDic()->at(42)->size(), 2u);
}

TEST(MessageCenter, GlobalHubs) {
    MessageManager& a = MessageManager::Instance();
    EXPECT_EQ(&a, &MessageManager::Instance());
    GlobalEvents global;
    // Listening and sending both go through the interface, so the test also covers GlobalEvents in
    // its role as an IMessage.
    IMessage& asInterface = global;
    int got = 0;
    asInterface.AddListener(5, MessageEventParams("h", [&](MessageArgs& m) { got = std::any_cast<int>(m[0]); }));
    MessageArgs args{std::any(3)};
    asInterface.SendMessage(5, args);
    EXPECT_EQ(got, 3);
}
