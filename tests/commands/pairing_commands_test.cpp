// The device pairing commands against the service simulator, which checks the verifier, the device's
// signatures and token rotation on its own terms.

#include "commands/pairing_commands.hpp"

#include <gtest/gtest.h>

#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/browser_opener_recorder.hpp"
#include "commands/paired_fixture.hpp"
#include "commands/service_replies.hpp"
#include "core/base64.hpp"
#include "core/digest.hpp"
#include "pairing_client/pairing_client.hpp"
#include "pairing_client/pairing_token_refresh.hpp"
#include "pairing_client/pairing_transport_state.hpp"
#include "secure_vault/credential_store_memory.hpp"
#include "secure_vault/credential_vault.hpp"
#include "support/simulator/service_simulator.hpp"
#include "support/test_routing.hpp"

namespace tavra::commands::testing {
namespace {

using pairing::PairingStatus;
using pairing::PairingWord;
using simulator::kPairingRedeemPath;
using simulator::kPairingRefreshPath;
using simulator::kPairingStartPath;
using Json = nlohmann::json;

constexpr std::string_view kAvatarWindow = "avatar";

// The expected statuses are whole JSON texts, so field order and explicit nulls are compared as
// well as values.
const std::string kNotConnected =
    R"({"transport":"persistentReady","pairing":"notConnected","confirmationCode":null,"expiresAt":null,)"
    R"("browser":"notOpened","scopes":[]})";
const std::string kFailed =
    R"({"transport":"persistentReady","pairing":"failed","confirmationCode":null,"expiresAt":null,)"
    R"("browser":"notOpened","scopes":[]})";
const std::string kStarting =
    R"({"transport":"persistentReady","pairing":"starting","confirmationCode":null,"expiresAt":null,)"
    R"("browser":"notOpened","scopes":[]})";

std::string awaiting(const std::string& code, std::string_view browser = "notOpened") {
    return R"({"transport":"persistentReady","pairing":"awaitingApproval","confirmationCode":")" + code +
           R"(","expiresAt":"2031-05-04T10:10:00Z","browser":")" + std::string(browser) + R"(","scopes":[]})";
}

// A paired status reads "opened" even when the test never called open(), as after a bare begin and
// redeem.
std::string paired(const std::vector<std::string>& scopes) {
    return R"({"transport":"persistentReady","pairing":"paired","confirmationCode":null,"expiresAt":null,)"
           R"("browser":"opened","scopes":)" +
           Json(scopes).dump() + "}";
}

std::string lowercase_hex_sha256(std::string_view text) {
    std::string hex;
    // Two digits per byte, high half first: 0xA7 gives 10 and 7, hence "a7".
    for (const std::uint8_t byte : core::sha256(core::as_bytes(text))) {
        constexpr std::string_view kDigits = "0123456789abcdef";
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

// Wraps each command so that its answer is also remembered; expect_no_secret_in_output() later
// searches those answers together with the journal. A test that calls a command directly escapes
// that search.
class PairingCommandsTest : public PairingFixture {
protected:
    EffectJournal journal_;
    BrowserOpenerRecorder browser_{journal_};

public:
    // Public so that a table of tests can hold them as member pointers.
    CommandAnswer begin(std::string_view window = kMainWindow) {
        return kept(begin_canary_pairing(state_, store_, window));
    }
    CommandAnswer open(std::string_view window = kMainWindow) {
        return kept(open_canary_approval(state_, browser_, window));
    }
    CommandAnswer redeem(std::string_view window = kMainWindow) {
        return kept(redeem_canary_pairing(state_, store_, window));
    }
    CommandAnswer forget(std::string_view window = kMainWindow) {
        return kept(forget_local_pairing(state_, store_, window));
    }
    CommandAnswer capabilities(std::string_view window = kMainWindow) {
        return kept(refresh_connection_capabilities(state_, store_, window));
    }

protected:
    // The whole road: start, approval by the code on screen, redemption.
    void pair() {
        // A fatal failure here returns from pair() alone, and the calling test carries on.
        ASSERT_EQ(begin().kind, CommandAnswer::Kind::Value);
        ASSERT_TRUE(service_.approve_pairing(service_.latest_pairing_code()));
        ASSERT_EQ(redeem().kind, CommandAnswer::Kind::Value);
        ASSERT_EQ(snapshot().pairing, PairingWord::Paired);
    }

    std::string snapshot_json() { return pairing::write_pairing_status(snapshot()); }
    PairingStatus snapshot() { return pairing::pairing_snapshot(state_); }
    // Goes through the state's lock, since a command may be running on another thread.
    bool attempt_pending() { return state_.pending.lock().value().has_value(); }

    std::optional<std::string> stored(const vault::CredentialEntry& entry) {
        const auto bytes = store_.peek(entry.target_name);
        if (!bytes) return std::nullopt;
        return std::string(bytes->begin(), bytes->end());
    }
    std::string device_public_key() {
        const auto key = vault::load_pairing_signing_key(store_);
        // Without a stored key this is an empty string, which makes a comparison with a request
        // body fail instead of crashing.
        return key ? key->public_key_base64url() : std::string();
    }

    // Tokens and verifiers must never reach a page or the desktop.
    void expect_no_secret_in_output() {
        // Issued values come from the simulator; the verifiers are made by the client, so they are
        // read out of the redemption bodies.
        std::vector<std::string> secrets = service_.issued_secrets();
        for (const auto& request : service_.requests(kPairingRedeemPath))
            secrets.push_back(body_of(request)["verifier"]);
        std::vector<std::string> output = journal_.entries();
        for (const CommandAnswer& answer : answers_) output.push_back(answer.text);
        for (const std::string& secret : secrets) {
            for (const std::string& text : output) EXPECT_EQ(text.find(secret), std::string::npos) << text;
        }
    }

private:
    // answers_ has no lock. Tests that run two wrapped commands at once hold the first at the
    // service until the other has returned, so their writes do not overlap.
    CommandAnswer kept(CommandAnswer answer) {
        answers_.push_back(answer);
        return answer;
    }

    std::vector<CommandAnswer> answers_;
};

using PairingRoadTest = PairingCommandsTest;
using BeginPairingTest = PairingCommandsTest;
using OpenApprovalTest = PairingCommandsTest;
using RedeemPairingTest = PairingCommandsTest;
using ForgetPairingTest = PairingCommandsTest;
using CapabilitiesTest = PairingCommandsTest;

// Start, approval by code, redemption and a capability refresh, each request checked as the service
// received it.
TEST_F(PairingRoadTest, PairsByConfirmationCodeAndRotatesTheToken) {
    const CommandAnswer started = begin();
    EXPECT_EQ(started, value_answer(awaiting(service_.latest_pairing_code())));
    const auto starts = service_.requests(kPairingStartPath);
    ASSERT_EQ(starts.size(), 1U);
    const std::string start_body = starts[0].body;
    // Copied from the request because the verifier behind it is not known yet; it is checked once
    // the redemption reveals that verifier.
    const std::string commitment = body_of(starts[0])["verifierCommitment"];
    // The body is spelled out as text, which fixes the field order and rules out extra fields.
    EXPECT_EQ(start_body, R"({"protocol":"vorn-desktop-v1","deviceName":"Vorn Desktop","platform":"windows",)"
                          R"("clientVersion":"2.4.19","verifierCommitment":")" +
                              commitment + R"(","devicePublicKey":")" + device_public_key() + R"("})");

    const std::string request_id = service_.latest_pairing_request_id();
    EXPECT_EQ(open(), value_answer(awaiting(service_.latest_pairing_code(), "opened")));
    EXPECT_EQ(journal_.entries(),
              std::vector<std::string>{"browser https://canary.quorvane.com/parear-dispositivo?request=" + request_id});

    // Approval has to come before redeem(), since the service refuses a redemption without it.
    ASSERT_TRUE(service_.approve_pairing(service_.latest_pairing_code()));
    service_.grant_pairing_scopes({"desktop:chat:write", "desktop:bootstrap"});
    EXPECT_EQ(redeem(), value_answer(paired({"desktop:chat:write", "desktop:bootstrap"})));
    const auto redeems = service_.requests(kPairingRedeemPath);
    ASSERT_EQ(redeems.size(), 1U);
    const Json redeem_body = body_of(redeems[0]);
    const std::string verifier = redeem_body["verifier"];
    EXPECT_EQ(redeems[0].body, R"({"requestId":")" + request_id + R"(","verifier":")" + verifier +
                                   R"(","challengeSignature":")" +
                                   redeem_body["challengeSignature"].get<std::string>() + R"("})");
    EXPECT_EQ(verifier.size(), 43U);
    // The commitment is the digest of the verifier's text, not of the bytes that text might
    // encode.
    EXPECT_EQ(lowercase_hex_sha256(verifier), commitment);
    EXPECT_EQ(stored_token(), service_.current_pairing_refresh_token());
    EXPECT_FALSE(attempt_pending());

    // The second round proves that the token stored by the first one is the token sent next.
    for (int round = 0; round < 2; ++round) {
        const std::string sent = service_.current_pairing_refresh_token();
        service_.grant_pairing_scopes({"desktop:context:read"});
        EXPECT_EQ(capabilities(), value_answer(paired({"desktop:context:read"})));
        const auto refreshes = service_.requests(kPairingRefreshPath);
        ASSERT_EQ(refreshes.size(), static_cast<std::size_t>(round) + 1U);
        const auto& refresh = refreshes.back();
        const std::string signature = body_of(refresh)["refreshSignature"];
        EXPECT_EQ(refresh.body, R"({"refreshToken":")" + sent + R"(","refreshSignature":")" + signature + R"("})");
        EXPECT_NE(service_.current_pairing_refresh_token(), sent);
        EXPECT_EQ(stored_token(), service_.current_pairing_refresh_token());
    }
    for (const auto& request : service_.http().requests()) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.header_values("Accept"), std::vector<std::string>{"application/json"});
        EXPECT_EQ(request.header_values("Content-Type"), std::vector<std::string>{"application/json"});
        EXPECT_EQ(request.header_values("User-Agent"), std::vector<std::string>{"VornDesktop/2.4.19"});
        // The tokens travel in the body, so no Authorization header is expected on these calls.
        EXPECT_TRUE(request.header_values("Authorization").empty());
    }
    // One start, one redemption and two refreshes; opening the browser sends nothing to the
    // service.
    EXPECT_EQ(service_.http().requests().size(), 4U);
    // Last, so that it covers the answers and requests of the whole test.
    expect_no_secret_in_output();
}

TEST_F(PairingRoadTest, EveryCommandRefusesTheAvatarWindow) {
    using Command = CommandAnswer (PairingCommandsTest::*)(std::string_view);
    // Default arguments do not apply through a member pointer, so the window is passed explicitly.
    const std::pair<Command, std::string_view> commands[] = {
        {&PairingCommandsTest::begin, kBeginPairingWindowRefusal},
        {&PairingCommandsTest::open, kOpenApprovalWindowRefusal},
        {&PairingCommandsTest::redeem, kRedeemPairingWindowRefusal},
        {&PairingCommandsTest::forget, kForgetPairingWindowRefusal},
        {&PairingCommandsTest::capabilities, kRefreshCapabilitiesWindowRefusal},
    };
    // Paired first, so that a command which ignored the window would have a token and a status to
    // change.
    pair();
    const std::string before = snapshot_json();
    const auto token = stored_token();
    for (const auto& [command, refusal] : commands) {
        // The window name is matched exactly: another case or a trailing space is refused like a
        // different window.
        for (std::string_view window : {kAvatarWindow, std::string_view("Main"), std::string_view("main ")}) {
            EXPECT_EQ((this->*command)(window), failure_answer(refusal)) << window;
        }
    }
    EXPECT_EQ(snapshot_json(), before);
    EXPECT_EQ(stored_token(), token);
    EXPECT_EQ(service_.http().requests().size(), 2U) << "the start and the redemption only";
    EXPECT_TRUE(journal_.entries().empty());
}

TEST_F(BeginPairingTest, AStartThatIsRunningOrWaitingIsNotRepeated) {
    // Holding the answer keeps the first start unfinished, and waiting for its request makes sure
    // it is under way before the second begin().
    service_.hold(kPairingStartPath);
    auto first = std::async(std::launch::async, [this] { return begin(); });
    ASSERT_TRUE(service_.wait_for_requests(kPairingStartPath, 1));
    // The second call returns at once with the running status, as a value and not a failure.
    EXPECT_EQ(begin(), value_answer(kStarting));
    // Must come before first.get(), which would otherwise wait for an answer that is still held.
    service_.release(kPairingStartPath);
    const CommandAnswer started = first.get();
    const std::string code = service_.latest_pairing_code();
    EXPECT_EQ(started, value_answer(awaiting(code)));

    EXPECT_EQ(begin(), started) << "the code on screen stays the same";
    EXPECT_EQ(service_.requests(kPairingStartPath).size(), 1U);
}

TEST_F(BeginPairingTest, AnyFailureReadsFailedAndLetsTheNextStartThrough) {
    // Lowercase letters in the confirmation code are the one thing wrong with this body; the two
    // variants below start from its corrected form.
    const std::string code_lower = R"({"requestId":"vrn_rq1_)" + std::string(43, 'q') +
                                   R"(","approvalPath":"/parear-dispositivo?request=vrn_rq1_)" + std::string(43, 'q') +
                                   R"(","confirmationCode":"abcd-EFGH","serverChallenge":")" + std::string(43, 'c') +
                                   R"(","expiresAt":"2031-05-04T10:10:00Z"})";
    std::string elsewhere = code_lower;
    elsewhere.replace(elsewhere.find("abcd"), 4, "ABCD");
    // A challenge the device key cannot sign: its last character's spare bits are not zero.
    std::string unsignable = elsewhere;
    // Changed after unsignable was copied, so each variant keeps a single fault. The path becomes
    // a full address on another host, which must not be opened as the approval page.
    elsewhere.replace(elsewhere.find("/parear"), 1, "https://canary.quorvane.com.evil.test/");
    // 43 characters hold 258 bits and 32 bytes need 256, which leaves two spare bits. 'c' is 28,
    // binary 011100, and ends in 00; 'd' is 29, binary 011101, and ends in 01.
    unsignable.replace(unsignable.find(std::string(43, 'c')) + 42, 1, "d");
    const test::ScriptedAnswer answers[] = {
        json_reply(500, R"({"error":"unavailable"})"),
        json_reply(302, ""),
        json_reply(200, padded_to(code_lower, 65'537)),
        json_reply(200, "{}"),
        json_reply(200, code_lower),
        json_reply(200, elsewhere),
        json_reply(200, unsignable),
    };
    // Each round also shows that the failure before it did not block a new start.
    for (const test::ScriptedAnswer& answer : answers) {
        SCOPED_TRACE(answer.body.substr(0, 60));
        service_.answer_next(kPairingStartPath, answer);
        EXPECT_EQ(begin(), failure_answer(kBeginPairingFailure));
        EXPECT_EQ(snapshot_json(), kFailed);
        EXPECT_FALSE(attempt_pending());
    }
    // An answer of exactly the limit is read; the flag was cleared each time.
    service_.rewrite_next(kPairingStartPath, [](test::ScriptedAnswer answer) {
        answer.body = padded_to(answer.body, 65'536);
        return answer;
    });
    const CommandAnswer started = begin();
    EXPECT_EQ(started, value_answer(awaiting(service_.latest_pairing_code())));
    // Seven failed starts and this one make eight requests: none was retried or skipped.
    EXPECT_EQ(service_.requests(kPairingStartPath).size(), std::size(answers) + 1);
}

TEST_F(BeginPairingTest, AKeyThatCannotBeStoredFailsTheStartBeforeAnyRequest) {
    // The device key is stored before the start request goes out, and that request carries its
    // public half.
    store_.fail_writes(true);
    EXPECT_EQ(begin(), failure_answer(kBeginPairingFailure));
    EXPECT_EQ(snapshot_json(), kFailed);
    EXPECT_TRUE(service_.requests(kPairingStartPath).empty());
}

TEST_F(OpenApprovalTest, OpensOnlyAPendingAttemptAndKeepsItWhenTheBrowserFails) {
    EXPECT_EQ(open(), failure_answer(kOpenApprovalFailure));
    // With no attempt the status stays as it was, and does not turn to failed.
    EXPECT_EQ(snapshot_json(), kNotConnected);

    ASSERT_EQ(begin().kind, CommandAnswer::Kind::Value);
    const std::string code = service_.latest_pairing_code();
    browser_.fail(true);
    EXPECT_EQ(open(), failure_answer(kOpenApprovalFailure));
    // The attempt survives and still reads "notOpened", so the user can try again.
    EXPECT_EQ(snapshot_json(), awaiting(code));
    browser_.fail(false);
    EXPECT_EQ(open(), value_answer(awaiting(code, "opened")));
    EXPECT_EQ(open(), value_answer(awaiting(code, "opened")));
    const std::string page =
        "browser https://canary.quorvane.com/parear-dispositivo?request=" + service_.latest_pairing_request_id();
    // Three entries for four calls: the recorder also logs the try it failed, while the call
    // without an attempt never reached it.
    EXPECT_EQ(journal_.entries(), (std::vector<std::string>{page, page, page}));
}

TEST_F(RedeemPairingTest, WithoutAnAttemptNothingIsSentOrChanged) {
    EXPECT_EQ(redeem(), failure_answer(kRedeemPairingFailure));
    EXPECT_EQ(snapshot_json(), kNotConnected);
    EXPECT_TRUE(service_.requests(kPairingRedeemPath).empty());
}

// An approval not yet given is the service refusing the redemption: the attempt is spent.
TEST_F(RedeemPairingTest, ARefusedRedemptionEndsTheAttempt) {
    ASSERT_EQ(begin().kind, CommandAnswer::Kind::Value);
    EXPECT_EQ(redeem(), failure_answer(kRedeemPairingFailure));
    EXPECT_EQ(snapshot_json(), kFailed);
    EXPECT_FALSE(attempt_pending());
    EXPECT_EQ(open(), failure_answer(kOpenApprovalFailure));
    EXPECT_EQ(redeem(), failure_answer(kRedeemPairingFailure));
    // Still one request: the refused redemption removed the attempt, so the second redeem() had
    // nothing to send.
    EXPECT_EQ(service_.requests(kPairingRedeemPath).size(), 1U);
    EXPECT_EQ(stored_token(), std::nullopt);
}

TEST_F(RedeemPairingTest, AnswersTheServiceShouldNotGiveFailTheRedemption) {
    // A complete grant with fixed tokens, in which the scopes are the part a case varies.
    const auto grant = [](std::string scopes) {
        return R"({"tokenType":"Bearer","accessToken":"vrn_at1_)" + std::string(43, 'A') +
               R"(","accessTokenExpiresAt":"2031-05-04T10:15:00Z","refreshToken":"vrn_rt1_)" + std::string(43, 'R') +
               R"(","refreshTokenExpiresAt":"2031-06-03T10:00:00Z","scopes":)" + scopes + "}";
    };
    // One byte over the limit, a scope the client does not accept, no scopes at all, and a text
    // that lost its first ten characters and is no longer JSON.
    const test::ScriptedAnswer answers[] = {
        json_reply(200, padded_to(grant(R"(["desktop:chat:read"])"), 65'537)),
        json_reply(200, grant(R"(["desktop:agent:full"])")),
        json_reply(200, grant(R"([])")),
        json_reply(200, grant(R"(["desktop:chat:read"])").substr(10)),
    };
    for (const test::ScriptedAnswer& answer : answers) {
        // A new start each time, because the failed redemption ended the previous attempt.
        ASSERT_EQ(begin().kind, CommandAnswer::Kind::Value);
        service_.answer_next(kPairingRedeemPath, answer);
        EXPECT_EQ(redeem(), failure_answer(kRedeemPairingFailure));
        EXPECT_EQ(snapshot_json(), kFailed);
        EXPECT_EQ(stored_token(), std::nullopt);
    }
    ASSERT_EQ(begin().kind, CommandAnswer::Kind::Value);
    // The scripted answer takes the simulator's place, so no approval is needed. At 65,536 bytes
    // the same grant is accepted.
    service_.answer_next(kPairingRedeemPath, json_reply(200, padded_to(grant(R"(["desktop:chat:read"])"), 65'536)));
    EXPECT_EQ(redeem(), value_answer(paired({"desktop:chat:read"})));
    // The refresh token is what gets stored, not the access token.
    EXPECT_EQ(stored_token(), "vrn_rt1_" + std::string(43, 'R'));
}

TEST_F(RedeemPairingTest, ATokenThatCannotBeStoredReadsFailed) {
    ASSERT_EQ(begin().kind, CommandAnswer::Kind::Value);
    ASSERT_TRUE(service_.approve_pairing(service_.latest_pairing_code()));
    // Set after begin(), which has to store the device key itself.
    store_.fail_writes(true);
    EXPECT_EQ(redeem(), failure_answer(kRedeemPairingFailure));
    EXPECT_EQ(snapshot_json(), kFailed);
}

// A forget while the redemption waits on the service wins: the grant that comes back afterwards is
// not stored and the pairing does not read "paired".
TEST_F(RedeemPairingTest, AForgetDuringTheRedemptionWins) {
    ASSERT_EQ(begin().kind, CommandAnswer::Kind::Value);
    ASSERT_TRUE(service_.approve_pairing(service_.latest_pairing_code()));
    service_.hold(kPairingRedeemPath);
    auto redeeming = std::async(std::launch::async, [this] { return redeem(); });
    ASSERT_TRUE(service_.wait_for_requests(kPairingRedeemPath, 1));
    // forget() does not wait for the redemption in flight, or this call would hang while the
    // service holds its answer.
    EXPECT_EQ(forget(), value_answer(kNotConnected));
    service_.release(kPairingRedeemPath);

    EXPECT_EQ(redeeming.get(), failure_answer(kRedeemPairingFailure));
    EXPECT_EQ(stored_token(), std::nullopt);
    // The late failure must not overwrite the status that forget() set with "failed".
    EXPECT_EQ(snapshot_json(), kNotConnected);
}

TEST_F(ForgetPairingTest, DeletesTheTokenAndAttemptButKeepsTheDeviceKey) {
    EXPECT_EQ(forget(), value_answer(kNotConnected)) << "nothing stored counts as deleted";
    pair();
    const auto key = stored(vault::kPairingKeyEntry);
    ASSERT_TRUE(key);
    ASSERT_EQ(begin().kind, CommandAnswer::Kind::Value) << "a new attempt from \"paired\"";

    EXPECT_EQ(forget(), value_answer(kNotConnected));
    EXPECT_EQ(stored_token(), std::nullopt);
    EXPECT_FALSE(attempt_pending());
    EXPECT_EQ(stored(vault::kPairingKeyEntry), key);
    EXPECT_EQ(redeem(), failure_answer(kRedeemPairingFailure));

    ASSERT_EQ(begin().kind, CommandAnswer::Kind::Value);
    const auto starts = service_.requests(kPairingStartPath);
    // One from pair(), one from the paired state and one after the forget; the first and the last
    // must carry the same key.
    ASSERT_EQ(starts.size(), 3U);
    EXPECT_EQ(body_of(starts[2])["devicePublicKey"], body_of(starts[0])["devicePublicKey"]);
}

TEST_F(ForgetPairingTest, AStoreThatRefusesTheDeletionChangesNothing) {
    pair();
    ASSERT_EQ(begin().kind, CommandAnswer::Kind::Value);
    const std::string before = snapshot_json();
    const auto token = stored_token();
    // The token of the first pairing and the new attempt both exist here. A refused deletion must
    // leave both, so forget() may not clear the state unless the store has agreed.
    store_.fail_deletes(true);
    EXPECT_EQ(forget(), failure_answer(kForgetPairingFailure));
    EXPECT_EQ(snapshot_json(), before);
    EXPECT_EQ(stored_token(), token);
    EXPECT_TRUE(attempt_pending());
}

TEST_F(CapabilitiesTest, SendsNothingUnlessPaired) {
    EXPECT_EQ(capabilities(), failure_answer(kRefreshCapabilitiesFailure));
    ASSERT_EQ(begin().kind, CommandAnswer::Kind::Value);
    EXPECT_EQ(capabilities(), failure_answer(kRefreshCapabilitiesFailure));
    // Redeeming without approval turns the status to failed, the third state in which no refresh
    // may be sent.
    EXPECT_EQ(redeem(), failure_answer(kRedeemPairingFailure));
    EXPECT_EQ(capabilities(), failure_answer(kRefreshCapabilitiesFailure));
    EXPECT_TRUE(service_.requests(kPairingRefreshPath).empty());
}

TEST_F(CapabilitiesTest, FailuresBeforeTheStoreKeepTokenAndStatus) {
    pair();
    const std::string before = snapshot_json();
    const auto token = stored_token();
    // These answers are scripted, so the simulator never rotates the token and the stored one
    // stays usable for the call after the loop.
    const test::ScriptedAnswer answers[] = {
        json_reply(401, R"({"error":"unknown_token"})"),
        json_reply(500, ""),
        json_reply(200, padded_to("{}", 65'537)),
        json_reply(200, "{}"),
    };
    for (const test::ScriptedAnswer& answer : answers) {
        service_.answer_next(kPairingRefreshPath, answer);
        EXPECT_EQ(capabilities(), failure_answer(kRefreshCapabilitiesFailure));
        EXPECT_EQ(snapshot_json(), before);
        EXPECT_EQ(stored_token(), token);
    }
    EXPECT_EQ(capabilities().kind, CommandAnswer::Kind::Value) << "the token was never spent";

    // Removed directly from the store, so the status still says paired while the token is gone.
    static_cast<void>(store_.remove(vault::kPairingRefreshTokenEntry.target_name));
    const std::size_t sent = service_.requests(kPairingRefreshPath).size();
    EXPECT_EQ(capabilities(), failure_answer(kRefreshCapabilitiesFailure));
    EXPECT_EQ(service_.requests(kPairingRefreshPath).size(), sent) << "no token, no request";
}

// The sent token is spent once the service has answered: a rotated token that cannot be stored
// leaves nothing usable, and the status says so.
TEST_F(CapabilitiesTest, ARotatedTokenThatCannotBeStoredEndsThePairing) {
    pair();
    // Set after pair(), so that the write that fails is the one for the rotated token.
    store_.fail_writes(true);
    EXPECT_EQ(capabilities(), failure_answer(kRefreshCapabilitiesFailure));
    // The old token has to go as well: the service has spent it, and sending it again could get
    // the device revoked.
    EXPECT_EQ(stored_token(), std::nullopt);
    EXPECT_EQ(snapshot_json(), kFailed);
    store_.fail_writes(false);
    EXPECT_EQ(capabilities(), failure_answer(kRefreshCapabilitiesFailure));
    // Writes work again, yet nothing more is sent, with the status at failed and no token left.
    EXPECT_EQ(service_.requests(kPairingRefreshPath).size(), 1U);
}

TEST_F(CapabilitiesTest, AForgetDuringTheRefreshKeepsThePairingForgotten) {
    pair();
    service_.hold(kPairingRefreshPath);
    auto refreshing = std::async(std::launch::async, [this] { return capabilities(); });
    ASSERT_TRUE(service_.wait_for_requests(kPairingRefreshPath, 1));
    // The forget happens while the refresh is held, so the answer arrives for a pairing that is
    // gone.
    EXPECT_EQ(forget(), value_answer(kNotConnected));
    service_.release(kPairingRefreshPath);

    EXPECT_EQ(refreshing.get(), failure_answer(kRefreshCapabilitiesFailure));
    EXPECT_EQ(stored_token(), std::nullopt);
    // "notConnected" and not "failed": the late answer may not touch the status either.
    EXPECT_EQ(snapshot_json(), kNotConnected);
}

// A second pairing redeemed while a refresh of the first one waits on the service: the late answer
// belongs to a pairing that has been replaced, and must neither be stored over the new token nor
// touch the status the redemption showed.
TEST_F(CapabilitiesTest, ARedemptionDuringTheRefreshKeepsTheNewPairing) {
    pair();
    service_.hold(kPairingRefreshPath);
    auto refreshing = std::async(std::launch::async, [this] { return capabilities(); });
    ASSERT_TRUE(service_.wait_for_requests(kPairingRefreshPath, 1));
    ASSERT_EQ(begin().kind, CommandAnswer::Kind::Value);
    ASSERT_TRUE(service_.approve_pairing(service_.latest_pairing_code()));
    // Fixes the scopes of the new pairing, so that its status can be compared as exact text.
    service_.grant_pairing_scopes({"desktop:chat:write"});
    ASSERT_EQ(redeem(), value_answer(paired({"desktop:chat:write"})));
    // Read before the release, so that it is the token of the second pairing.
    const auto redeemed = stored_token();
    service_.release(kPairingRefreshPath);

    EXPECT_EQ(refreshing.get(), failure_answer(kRefreshCapabilitiesFailure));
    EXPECT_EQ(stored_token(), redeemed);
    // The service must still accept it, so the late refresh has not cost the device its new
    // pairing.
    EXPECT_TRUE(service_.pairing_token_is_live(*redeemed));
    EXPECT_EQ(snapshot_json(), paired({"desktop:chat:write"}));
}

// Overlapping refreshes (a capability refresh and a send, say) take turns: the service, which
// revokes a device whose spent token comes back, sees each token once.
TEST_F(CapabilitiesTest, OverlappingRefreshesSendEachTokenOnce) {
    pair();
    const std::string first_token = service_.current_pairing_refresh_token();
    // Calls the refresh itself and not capabilities(), with a client for each thread, so nothing
    // is added to answers_ from two threads at once.
    const auto refresh = [this] {
        const auto client = pairing::build_pairing_client();
        return client ? pairing::refresh_pairing_token(state_, store_, *client).ok() : false;
    };
    service_.hold(kPairingRefreshPath);
    auto one = std::async(std::launch::async, refresh);
    auto two = std::async(std::launch::async, refresh);
    // Waits for one request, not two: the second refresh cannot send while the first is held, so
    // waiting for two would not succeed.
    ASSERT_TRUE(service_.wait_for_requests(kPairingRefreshPath, 1));
    service_.release(kPairingRefreshPath);
    EXPECT_TRUE(one.get());
    EXPECT_TRUE(two.get());

    const auto sent = service_.requests(kPairingRefreshPath);
    ASSERT_EQ(sent.size(), 2U);
    EXPECT_EQ(body_of(sent[0])["refreshToken"], first_token);
    // The second refresh must read the store after its turn comes; a token read earlier would be
    // the spent first one.
    EXPECT_NE(body_of(sent[1])["refreshToken"], first_token);
    EXPECT_EQ(stored_token(), service_.current_pairing_refresh_token());
    EXPECT_TRUE(service_.pairing_token_is_live(*stored_token()));
}

// The simulator's named faults reach the page as each command's one text.
TEST_F(PairingRoadTest, TheSimulatorsFaultScenariosFailTheirCommands) {
    for (std::string_view name : {"pairing-cut", "pairing-malformed", "pairing-server-error"}) {
        SCOPED_TRACE(name);
        // The lookup result is dereferenced directly, so the names must be ones the simulator
        // knows.
        service_.use_scenario(*simulator::scenario_named(name));
        EXPECT_EQ(begin(), failure_answer(kBeginPairingFailure));
        EXPECT_EQ(snapshot_json(), kFailed);
    }
    // Back to a scenario without faults, or pair() would fail.
    service_.use_scenario({});
    pair();
    const std::string before = snapshot_json();
    // The refusal of a refresh appears in this list alone, as begin() sends no refresh. None of
    // the four faults may end the pairing.
    for (std::string_view name :
         {"pairing-cut", "pairing-malformed", "pairing-server-error", "pairing-refresh-refused"}) {
        SCOPED_TRACE(name);
        service_.use_scenario(*simulator::scenario_named(name));
        EXPECT_EQ(capabilities(), failure_answer(kRefreshCapabilitiesFailure));
        EXPECT_EQ(snapshot_json(), before);
    }
}

}  // namespace
}  // namespace tavra::commands::testing
