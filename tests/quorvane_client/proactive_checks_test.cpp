/*
 * Checks the validators for proactive events and for the answers that carry them: the form of
 * identifiers, the limits on fields and the sizes of lists. A helper builds an event that passes,
 * and a table case changes it before validation, so a refusal comes from that change. The answer
 * tests wrap such events in claims and inboxes, then spoil the protocol, the count or a single
 * element. The validators give only a yes or no, so the event table carries a text that names the
 * failing case.
 */
#include "quorvane_client/proactive_checks.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "quorvane_client/connection_settings.hpp"

namespace tavra::quorvane {
namespace {

// The tail length doesn't include the prefix: a tail of 24 means 24 fill characters after it.
std::string issued(std::string_view prefix, std::size_t tail, char fill = 'A') {
    return std::string(prefix) + std::string(tail, fill);
}

RemoteProactiveAction valid_action() {
    return {issued(kProactiveActionIdPrefix, 24), "snooze", "Adiar", "low", false, "2031-06-01T00:00:00Z"};
}

// Leaves type, source and the optional times unset, which the validator accepts, so a case can
// break one rule without meeting another.
RemoteProactiveEvent valid_event() {
    RemoteProactiveEvent e;
    e.contractVersion = 1;
    e.eventId = issued(kProactiveEventIdPrefix, 32);
    e.title = "Aviso";
    e.body = "Corpo";
    e.priority = "normal";
    e.createdAt = "2031-05-04T10:00:00Z";
    e.notificationPrivacy = "safe_summary";
    e.status = "delivered";
    e.availableActions = {valid_action()};
    return e;
}

TEST(ProactiveIdentifiers, HaveTheirPrefixLengthAndAlphabet) {
    struct Case {
        std::string text;
        bool event, action, receipt;
    };
    const std::string event = issued(kProactiveEventIdPrefix, 32);
    std::string upper_prefix = event;
    // Length and tail stay right, so only the changed prefix can be the reason for refusal.
    upper_prefix[0] = 'V';
    // Each text is put to all three checks, so an identifier of one sort must also be refused by
    // the other two. Events need a tail of exactly 32 characters and receipts one of 43, with one
    // more or one fewer refused. Hyphen and underscore belong to the alphabet: 31 characters and a
    // "=" have the right length and still fail on the last character.
    const Case cases[] = {
        {event, true, false, false},
        {issued(kProactiveEventIdPrefix, 16, '-') + std::string(16, '_'), true, false, false},
        {issued(kProactiveActionIdPrefix, 24, 'z'), false, true, false},
        {issued(kReceiptTokenPrefix, 43, '9'), false, false, true},
        {upper_prefix, false, false, false},
        {issued(kProactiveEventIdPrefix, 31), false, false, false},
        {issued(kProactiveEventIdPrefix, 33), false, false, false},
        {issued(kProactiveEventIdPrefix, 31) + ".", false, false, false},
        {issued(kProactiveEventIdPrefix, 31) + "+", false, false, false},
        {issued(kProactiveEventIdPrefix, 31) + "=", false, false, false},
        {issued(kProactiveEventIdPrefix, 24), false, false, false},  // an action id's length, an event's prefix
        {issued(kReceiptTokenPrefix, 42), false, false, false},
        {issued(kReceiptTokenPrefix, 44), false, false, false},
        {"", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_proactive_event_id(c.text), c.event) << c.text;
        EXPECT_EQ(is_proactive_action_id(c.text), c.action) << c.text;
        EXPECT_EQ(is_receipt_token(c.text), c.receipt) << c.text;
    }
}

TEST(ProactiveEvent, EveryRuleDecidesOnItsOwn) {
    // One é is two bytes in UTF-8, so 80 of them fill the 160-byte title limit. This shows that
    // the limit counts bytes, since 81 characters (162 bytes) are already too long.
    const std::string twos_80 = [] {
        std::string s;
        for (int i = 0; i < 80; ++i) s += "é";
        return s;
    }();
    struct Case {
        const char* why;
        std::function<void(RemoteProactiveEvent&)> change;
        bool valid;
    };
    // Most limits are tried on both sides, such as a body of 4000 and of 4001 bytes. The rule for
    // createdAt asks for a final capital Z and not for a real time: "Z" alone passes, while a full
    // time ending in "z" or "+00:00" is refused. Angle brackets and line breaks are refused in the
    // displayed texts, but a tab, an ampersand, a quote and the control byte 01 pass.
    const Case cases[] = {
        {"as sent", [](auto&) {}, true},
        {"title of 160 bytes in 80 characters", [&](auto& e) { e.title = twos_80; }, true},
        {"title of 162 bytes", [&](auto& e) { e.title = twos_80 + "é"; }, false},
        {"title of 161 bytes", [](auto& e) { e.title = std::string(161, 't'); }, false},
        {"empty title", [](auto& e) { e.title.clear(); }, false},
        {"body of 4000 bytes", [](auto& e) { e.body = std::string(4000, 'b'); }, true},
        {"body of 4001 bytes", [](auto& e) { e.body = std::string(4001, 'b'); }, false},
        {"empty body", [](auto& e) { e.body.clear(); }, false},
        {"'<' in the title", [](auto& e) { e.title = "a<b"; }, false},
        {"'>' in the body", [](auto& e) { e.body = "a>b"; }, false},
        {"line feed in the title", [](auto& e) { e.title = "a\nb"; }, false},
        {"carriage return in the body", [](auto& e) { e.body = "a\rb"; }, false},
        {"tab, ampersand and quote", [](auto& e) { e.title = "a\t&\"b\x01"; }, true},
        {"contract 2", [](auto& e) { e.contractVersion = 2; }, false},
        {"contract 0", [](auto& e) { e.contractVersion = 0; }, false},
        {"priority Normal", [](auto& e) { e.priority = "Normal"; }, false},
        {"priority critical", [](auto& e) { e.priority = "critical"; }, true},
        {"privacy full", [](auto& e) { e.notificationPrivacy = "full"; }, false},
        {"status dismissed", [](auto& e) { e.status = "dismissed"; }, false},
        {"status snoozed", [](auto& e) { e.status = "snoozed"; }, true},
        {"createdAt Z", [](auto& e) { e.createdAt = "Z"; }, true},
        {"createdAt with an offset", [](auto& e) { e.createdAt = "2031-05-04T10:00:00+00:00"; }, false},
        {"createdAt ending in z", [](auto& e) { e.createdAt = "2031-05-04T10:00:00z"; }, false},
        {"empty createdAt", [](auto& e) { e.createdAt.clear(); }, false},
        {"empty type and source, times absent",
         [](auto& e) {
             // Neither text is required, so an event without them is still valid.
             e.type.clear();
             e.source.clear();
         },
         true},
        {"a bad event id", [](auto& e) { e.eventId.pop_back(); }, false},
        {"no actions", [](auto& e) { e.availableActions.clear(); }, true},
        {"8 actions", [](auto& e) { e.availableActions.assign(8, valid_action()); }, true},
        {"9 actions", [](auto& e) { e.availableActions.assign(9, valid_action()); }, false},
        {"an empty label",
         [](auto& e) {
             // The bad action comes second, after a good one, so the case is refused only if the
             // check goes on past the first.
             e.availableActions.push_back(valid_action());
             e.availableActions[1].label.clear();
         },
         false},
        {"a label of 80 bytes", [](auto& e) { e.availableActions[0].label = std::string(80, 'l'); }, true},
        {"a label of 81 bytes", [](auto& e) { e.availableActions[0].label = std::string(81, 'l'); }, false},
        {"an action expiring at +01:00", [](auto& e) { e.availableActions[0].expiresAt = "2031+01:00"; }, false},
        {"an action id with the event prefix",
         [](auto& e) { e.availableActions[0].actionId = issued(kProactiveEventIdPrefix, 24); }, false},
        {"any kind, risk and confirmation",
         [](auto& e) {
             // These three members have no rule of their own: an empty kind and a risk of "?"
             // pass.
             e.availableActions[0].kind = "";
             e.availableActions[0].riskLevel = "?";
             e.availableActions[0].requiresConfirmation = true;
         },
         true},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so that one change can't carry over into the next.
        RemoteProactiveEvent event = valid_event();
        c.change(event);
        EXPECT_EQ(validate_proactive_event(event), c.valid) << c.why;
    }
}

TEST(ProactiveAnswers, ProtocolAndCountAreCheckedWhole) {
    // Fills the list with n copies of one valid claim, so only the count varies. Repeated event
    // ids and receipts are therefore no reason for refusal.
    const auto claims = [](std::size_t n) {
        return ProactiveClaimResponse{std::string(kProactiveProtocol),
                                      std::vector<ProactiveClaim>(n, {valid_event(), issued(kReceiptTokenPrefix, 43)})};
    };
    EXPECT_TRUE(validate_claim_answer(claims(0)));
    // 25 is the largest count accepted. One more refuses the whole answer, and an empty list is
    // valid.
    EXPECT_TRUE(validate_claim_answer(claims(25)));
    EXPECT_FALSE(validate_claim_answer(claims(26)));
    // The protocol is compared exactly: another version, capitals, a trailing space or an empty
    // text refuses an answer whose one claim is valid.
    for (const char* protocol : {"tavra-proactive-v2", "TAVRA-PROACTIVE-V1", "tavra-proactive-v1 ", ""}) {
        auto answer = claims(1);
        answer.protocol = protocol;
        EXPECT_FALSE(validate_claim_answer(answer)) << protocol;
    }
    auto bad_receipt = claims(3);
    // Leaves the last receipt with 42 characters after its prefix. One bad claim refuses the
    // answer, although the two before it are valid.
    bad_receipt.claims[2].receiptToken.pop_back();
    EXPECT_FALSE(validate_claim_answer(bad_receipt));

    const auto inbox = [](std::size_t n) {
        return ProactiveInboxResponse{std::string(kProactiveProtocol),
                                      std::vector<RemoteProactiveEvent>(n, valid_event())};
    };
    EXPECT_TRUE(validate_inbox_answer(inbox(0)));
    EXPECT_TRUE(validate_inbox_answer(inbox(25)));
    EXPECT_FALSE(validate_inbox_answer(inbox(26)));
    auto bad_event = inbox(2);
    // The JSON reader takes this word as plain text; it is the validator that refuses it, and the
    // good first event doesn't save the inbox.
    bad_event.events[1].status = "new";
    EXPECT_FALSE(validate_inbox_answer(bad_event));
}

}  // namespace
}  // namespace tavra::quorvane
