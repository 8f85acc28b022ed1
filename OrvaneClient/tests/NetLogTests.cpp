// The request layer's log texts: the SDK's sensitive-key rule at every depth of a term.
#include <gtest/gtest.h>

#include <memory>

#include "OrvaneClient/Net/ErlTerms.h"
#include "OrvaneClient/Net/ErlKVMessage.h"
#include "OrvaneClient/Net/NetLog.h"
#include "Root/sdk/Log/Log.h"

using namespace OrvaneClient;

namespace {

ErlTypePtr Atom(const char* a) { return std::make_shared<ErlAtom>(a); }
ErlTypePtr Str(const char* s) { return std::make_shared<ErlString>(s); }
ErlTypePtr Int(int v) { return std::make_shared<ErlInt>(v); }
ErlTypePtr Tuple(std::initializer_list<ErlTypePtr> items) { return std::make_shared<ErlArray>(ErlTypeArray(items)); }
ErlTypePtr List(std::initializer_list<ErlTypePtr> items) {
    auto list = std::make_shared<ErlList>(ErlTypeArray(items));
    // Marks the list as a list of terms, not as text made of character codes.
    list->isString = false;
    return list;
}
// Text as a plain list of integers: "ab" becomes [97,98]. The string flag is left at its default,
// unlike in List, and as a key such a list has to be recognised by the text it spells.
ErlTypePtr CharList(const std::string& text) {
    ErlTypeArray codes;
    for (char c : text) codes.push_back(Int(c));
    return std::make_shared<ErlList>(codes);
}

}  // namespace

TEST(NetLog, SensitiveValuesAreMaskedAtEveryDepth) {
    // Keys sit at even places, counted from 0, with their value right behind. In
    // {uid,7,password,S1} the key "password" is at 2 and masks place 3, but in {1,token,keep} the
    // word "token" is at 1 and masks nothing.
    struct Row {
        const char* form;
        ErlTypePtr value;
        std::string text;
    } rows[] = {
        {"a pair in a tuple", Tuple({Atom("token"), Str("S1")}), "{token,***}"},
        {"a pair keyed by a string", Tuple({Str("phone_number"), Str("S1")}), "{phone_number,***}"},
        {"a pair keyed by a character list", Tuple({CharList("session_key"), Int(12345)}), "{session_key,***}"},
        {"pairs of a longer tuple", Tuple({Atom("uid"), Int(7), Atom("password"), Str("S1")}), "{uid,7,password,***}"},
        {"a value at an odd place is no key", Tuple({Int(1), Atom("token"), Str("keep")}), "{1,token,keep}"},
        {"a property list", List({Tuple({Atom("name"), Str("S1")}), Tuple({Atom("level"), Int(3)})}),
         "[{name,***},{level,3}]"},
        {"a key and value in a list", List({Atom("id_card"), Str("S1"), Atom("lv"), Int(2)}), "[id_card,***,lv,2]"},
        {"deep inside", Tuple({Atom("profile"), List({Tuple({Atom("x"), Tuple({Atom("apiKey"), Str("S1")})})})}),
         "{profile,[{x,{apiKey,***}}]}"},
        {"a whole value under a sensitive key", Tuple({Atom("auth_ticket"), Tuple({Str("S1"), Int(1)})}), "{auth_ticket,***}"},
        {"JSON inside a text", Str(R"({"vorn_token":"S1","ok":1})"), R"({"vorn_token":"***","ok":1})"},
        {"plain values stay", Tuple({Atom("level"), Int(3), Atom("hp"), Str("full")}), "{level,3,hp,full}"},
    };
    for (const auto& row : rows) {
        const std::string text = NetLog::ValueText(*row.value);
        EXPECT_EQ(text, row.text) << row.form;
        // S1 stands for the secret in the rows that use it. The numeric secret 12345 is covered by
        // the exact text above.
        EXPECT_EQ(text.find("S1"), std::string::npos) << row.form;
    }

    ErlKVMessage push("role_info");
    push.addValue("mobile", Str("S1"));
    // The key "data" is not sensitive, so its value is searched further and the pair inside is
    // masked on its own.
    push.addValue("data", Tuple({Atom("refresh_token"), Str("S1")}));
    push.addValue("level", Int(4));
    EXPECT_EQ(NetLog::JsonText(push), "{mobile:***,data:{refresh_token,***},level:4}");
    // The coloured text has its own format, so only the absence of the secret is checked.
    EXPECT_EQ(NetLog::ColorText(push).find("S1"), std::string::npos);
}

TEST(NetLog, TheKeysAreTheSdkSetting) {
    // The suffix list is process-wide. The destructor puts the defaults back however the test
    // ends, so later tests do not see the added suffix.
    struct Reset {
        ~Reset() { VornSpace::Log::SetSensitiveKeySuffixes(VornSpace::Log::DefaultSensitiveKeySuffixes()); }
    } reset;
    auto term = Tuple({Atom("guild_nonce"), Str("S1")});
    EXPECT_EQ(NetLog::ValueText(*term), "{guild_nonce,S1}");
    // Added to the present suffixes, and in force from the next call: the same term object is now
    // masked.
    VornSpace::Log::AddSensitiveKeySuffixes({"nonce"});
    EXPECT_EQ(NetLog::ValueText(*term), "{guild_nonce,***}");
    // The suffix "nonce" matches the end of the key whatever its letter case. An absent key is
    // never secret.
    EXPECT_TRUE(NetLog::IsSecret("Guild-Nonce"));
    EXPECT_FALSE(NetLog::IsSecret(std::nullopt));
}
