/*
 * Turns records of borrowed text into the JSON bodies of the start, completion and refresh
 * requests, and reads the start and grant answers back into owned strings. A caller builds a
 * record, by hand or with a maker that fills in the constants, and passes it to the matching
 * writer. The writers share no state, but the texts behind a record must stay alive until its
 * writer returns.
 */
#include "quorvane_client/authorization_wire.hpp"

#include "connection_shared/body_reserve.hpp"
#include "connection_shared/client_identity.hpp"
#include "core/json_writer.hpp"
#include "quorvane_client/wire_fields.hpp"

namespace tavra::quorvane {

StartRequest make_start_request(std::string_view codeChallenge, std::string_view state,
                                std::string_view devicePublicKey) {
    // The values are matched to the fields by position. Seven of the eight fields are string
    // views, so swapping two of them would still compile and send a value under the wrong key.
    return StartRequest{kAuthorizationProtocol,
                        connection::kDeviceName,
                        connection::kServicePlatform,
                        connection::kClientVersion,
                        true,
                        codeChallenge,
                        state,
                        devicePublicKey};
}

// The record only points at both arguments, so neither buffer may be wiped or freed before
// write_refresh_request has run.
RefreshRequest make_refresh_request(std::string_view refreshToken, std::string_view refreshSignature) {
    return RefreshRequest{refreshToken, refreshSignature, connection::kClientVersion};
}

std::string write_start_request(const StartRequest& r) {
    core::JsonWriter w;
    // Every text of the record is listed. A text member added below must be added here too, or the
    // buffer may have to grow while it holds the state.
    connection::reserve_for_texts(
        w, {r.protocol, r.deviceName, r.platform, r.clientVersion, r.codeChallenge, r.state, r.devicePublicKey});
    w.begin_object();
    write_text_member(w, "protocol", r.protocol);
    write_text_member(w, "deviceName", r.deviceName);
    write_text_member(w, "platform", r.platform);
    write_text_member(w, "clientVersion", r.clientVersion);
    w.key("supportsApprovalPolling");
    w.boolean(r.supportsApprovalPolling);
    write_text_member(w, "codeChallenge", r.codeChallenge);
    write_text_member(w, "state", r.state);
    write_text_member(w, "devicePublicKey", r.devicePublicKey);
    w.end_object();
    return std::move(w).take();
}

std::string write_complete_request(const CompleteRequest& r) {
    core::JsonWriter w;
    // Unlike the approved form below, this body carries the code from a callback link, so the code
    // counts towards the reservation as well.
    connection::reserve_for_texts(w, {r.requestId, r.authorizationCode, r.state, r.codeVerifier, r.challengeSignature});
    w.begin_object();
    write_text_member(w, "requestId", r.requestId);
    write_text_member(w, "authorizationCode", r.authorizationCode);
    write_text_member(w, "state", r.state);
    write_text_member(w, "codeVerifier", r.codeVerifier);
    write_text_member(w, "challengeSignature", r.challengeSignature);
    w.end_object();
    return std::move(w).take();
}

std::string write_complete_approved_request(const CompleteApprovedRequest& r) {
    core::JsonWriter w;
    // Polling yields no authorization code; the request id, state, verifier and signature stand
    // alone.
    connection::reserve_for_texts(w, {r.requestId, r.state, r.codeVerifier, r.challengeSignature});
    w.begin_object();
    write_text_member(w, "requestId", r.requestId);
    write_text_member(w, "state", r.state);
    write_text_member(w, "codeVerifier", r.codeVerifier);
    write_text_member(w, "challengeSignature", r.challengeSignature);
    w.end_object();
    return std::move(w).take();
}

std::string write_refresh_request(const RefreshRequest& r) {
    core::JsonWriter w;
    connection::reserve_for_texts(w, {r.refreshToken, r.refreshSignature, r.clientVersion});
    w.begin_object();
    write_text_member(w, "refreshToken", r.refreshToken);
    write_text_member(w, "refreshSignature", r.refreshSignature);
    write_text_member(w, "clientVersion", r.clientVersion);
    w.end_object();
    return std::move(w).take();
}

// Keys the record does not name are skipped, so an answer with additional members still reads.
Result<StartResponse, core::JsonReadFailure> parse_start_response(std::string_view body) {
    return core::read_json<StartResponse>(body);
}

Result<GrantResponse, core::JsonReadFailure> parse_grant_response(std::string_view body) {
    return core::read_json<GrantResponse>(body);
}

}  // namespace tavra::quorvane
