/*
 * Parses absolute and relative URL text into a Url, and turns a Url back into its text, its parts
 * and its origin. parse_url_checked refuses bad UTF-8, strips the text and feeds it byte by byte
 * to Parser::step, which collects a component in a buffer, stores it in the Url and picks the next
 * state. Host text goes through parse_host, which yields an IPv6, IPv4, domain or opaque form.
 * Components are encoded as they are stored, so url_href and its helpers only join strings. The
 * working state lives in the Parser of a single call, so calls do not affect each other.
 */
#include "core/url.hpp"

#include "core/text.hpp"

#include <array>
#include <cstddef>
#include <utility>

// The state machine below follows the WHATWG URL Standard's basic URL parser step by step (without
// the state-override entry points that only the URL setters use), so that every link this program
// checks is read the way the browser that later opens it reads it. It works on UTF-8 bytes: every
// code point above U+007E lies in every percent-encode set, so encoding byte by byte gives the same
// text as encoding code point by code point.

namespace tavra::core {
namespace {

// Lies outside the byte range 0 to 255, so a NUL byte in the text is not taken for the end. Bytes
// must be cast to unsigned char before they become an int: with a signed char, 0xFF would turn
// into -1 and match this value.
constexpr int kEof = -1;
constexpr std::uint64_t kTooLarge = 0x1'0000'0000ULL;  // any IPv4 number at or above 2^32 fails

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_hex(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Works on ASCII only and ignores the locale, so the bytes of a multi-byte character keep their
// bits.
char to_lower(int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); }

// The caller must have checked that c is a digit of the radix in use; other characters give
// meaningless numbers. 'B' becomes 'b', and 'b' - 'a' + 10 is 11.
int hex_value(int c) {
    if (is_digit(c)) return c - '0';
    return to_lower(c) - 'a' + 10;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (to_lower(static_cast<unsigned char>(a[i])) != to_lower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

// Selects which characters are written as %XX in one URL component. Query is contained in Path,
// and Path in Userinfo. Fragment does not extend Query: it has the backtick, which Query lacks,
// but not '#'.
enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

bool in_encode_set(unsigned char c, EncodeSet set) {
    // 0x7F and each byte of a multi-byte character end here, so the switch sees printable ASCII
    // only. '%' is in no set, which keeps an escape such as %2F in the input from becoming %252F.
    if (c < 0x20 || c > 0x7E) return true;
    const bool query = c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    const bool path = query || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
    switch (set) {
        case EncodeSet::C0Control: return false;
        case EncodeSet::Fragment: return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
        case EncodeSet::Query: return query;
        case EncodeSet::SpecialQuery: return query || c == '\'';
        case EncodeSet::Path: return path;
        case EncodeSet::Userinfo:
            // Encoding '/', ':' and '@' keeps them from being read as delimiters when the
            // serialised URL is parsed again.
            return path || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || (c >= '[' && c <= '^') ||
                   c == '|';
    }
    return true;
}

// c must be a byte and not kEof, which the cast would turn into 0xFF and so into "%FF". The states
// that pass their own c test for the end first.
void append_encoded(std::string& out, int c, EncodeSet set) {
    const auto byte = static_cast<unsigned char>(c);
    if (!in_encode_set(byte, set)) {
        out.push_back(static_cast<char>(byte));
        return;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    out.push_back('%');
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0x0F]);
}

// '%' is missing from this list so that an opaque host can keep its escapes.
bool is_forbidden_host_code_point(unsigned char c) {
    switch (c) {
        case 0x00:
        case '\t':
        case '\n':
        case '\r':
        case ' ':
        case '#':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|': return true;
        default: return false;
    }
}

// Runs on a host that is already percent-decoded. A '%' still there was an incomplete escape or
// came from "%25", and either way the host is refused.
bool is_forbidden_domain_code_point(unsigned char c) {
    return is_forbidden_host_code_point(c) || c < 0x20 || c == '%' || c == 0x7F;
}

// ---- IPv4 ----

// One dotted part: decimal, "0x" hex or leading-zero octal. Values of 2^32 and above are clamped to
// kTooLarge, which every caller refuses, so long digit runs cannot overflow.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
    if (s.empty()) return std::nullopt;
    unsigned radix = 10;
    // The size test keeps a lone "0" decimal. "0x" with nothing after it yields 0, since the loop
    // finds no digits to read.
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        radix = 16;
    } else if (s.size() >= 2 && s[0] == '0') {
        // "010" is read as 8, while "08" fails in the loop because 8 is not an octal digit.
        s.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        const bool ok = radix == 16 ? is_hex(c) : (radix == 10 ? is_digit(c) : (c >= '0' && c <= '7'));
        if (!ok) return std::nullopt;
        value = value * radix + static_cast<unsigned>(hex_value(c));
        // Keeps value at or below 2^32 before each multiplication, so an intermediate result is at
        // most 2^32 * 16 + 15 and fits easily in 64 bits.
        if (value > kTooLarge) value = kTooLarge;
    }
    return value;
}

// Whether a domain must be read as an IPv4 address ("ends in a number").
bool ends_in_number(std::string_view s) {
    if (s.empty()) return false;
    // Ignores one trailing dot, so "1.2.3.4." counts as an address. In "1.." the last part is
    // still empty after this, and the host stays a domain.
    if (s.back() == '.') s.remove_suffix(1);
    const std::size_t dot = s.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? s : s.substr(dot + 1);
    if (last.empty()) return false;
    bool all_digits = true;
    for (char ch : last) all_digits = all_digits && is_digit(static_cast<unsigned char>(ch));
    return all_digits || parse_ipv4_number(last).has_value();
}

// Accepts one to four parts. Each part before the last fills one byte, and the last fills all the
// bytes that remain, so "127.1" is 127.0.0.1.
std::optional<std::uint32_t> parse_ipv4(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = s.find('.', start);
        parts.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    // Drops the empty part behind a trailing dot. An empty part anywhere else makes
    // parse_ipv4_number fail, as in "1..2".
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return std::nullopt;
    std::array<std::uint64_t, 4> numbers{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto number = parse_ipv4_number(parts[i]);
        if (!number) return std::nullopt;
        numbers[i] = *number;
    }
    const std::size_t count = parts.size();
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (numbers[i] > 255) return std::nullopt;
    }
    // The last part has 5 - count bytes to fill: its limit is 256 with four parts, 65536 with
    // three and 2^32 with one. The shift needs 64 bits for that last case. A clamped value is
    // refused here too.
    if (numbers[count - 1] >= (std::uint64_t{1} << (8 * (5 - count)))) return std::nullopt;
    std::uint64_t address = numbers[count - 1];
    // Part i goes to byte 3 - i, counted from the low end. "1.2.3" gives 3 + (1 << 24) + (2 <<
    // 16), which is 0x01020003 or 1.2.0.3.
    for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
    return static_cast<std::uint32_t>(address);
}

std::string serialize_ipv4(std::uint32_t address) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift != 0) out.push_back('.');
    }
    return out;
}

// ---- IPv6 ----

using Ipv6 = std::array<std::uint16_t, 8>;

// Takes the text between the brackets. Pieces are stored from the front as they are read, and
// compress remembers the index just after the "::" gap. Pieces read after the gap move to the end
// once their number is known. Without "::" exactly eight pieces are required.
std::optional<Ipv6> parse_ipv6(std::string_view s) {
    Ipv6 address{};
    std::size_t piece = 0;
    std::optional<std::size_t> compress;
    std::size_t p = 0;
    // Reading past the end gives kEof, so look-ahead such as at(p + 1) needs no length check.
    const auto at = [&](std::size_t i) -> int { return i < s.size() ? static_cast<unsigned char>(s[i]) : kEof; };

    if (at(p) == ':') {
        if (at(p + 1) != ':') return std::nullopt;
        p += 2;
        // Both step to 1: slot 0 stays zero, so "::" stands for at least one zero piece.
        compress = ++piece;
    }
    while (at(p) != kEof) {
        if (piece == 8) return std::nullopt;
        if (at(p) == ':') {
            // With a second "::" the lengths of the two gaps could not be told apart.
            if (compress) return std::nullopt;
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        // Stops after four digits. A fifth one fails further down, as it is neither '.', ':' nor
        // the end.
        while (length < 4 && is_hex(at(p))) {
            value = value * 16 + static_cast<unsigned>(hex_value(at(p)));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            if (length == 0) return std::nullopt;
            // The digits just read as hex are the first decimal number of a dotted IPv4 tail, so
            // go back and read them again. The tail fills two pieces, hence the highest allowed
            // index of 6.
            p -= length;
            if (piece > 6) return std::nullopt;
            int numbers_seen = 0;
            while (at(p) != kEof) {
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    if (at(p) != '.' || numbers_seen >= 4) return std::nullopt;
                    ++p;
                }
                if (!is_digit(at(p))) return std::nullopt;
                while (is_digit(at(p))) {
                    const int number = at(p) - '0';
                    // -1 means that no digit has been read yet. A 0 followed by another digit is
                    // refused, so there is no octal form here, unlike in parse_ipv4_number.
                    if (ipv4_piece == -1) {
                        ipv4_piece = number;
                    } else if (ipv4_piece == 0) {
                        return std::nullopt;
                    } else {
                        ipv4_piece = ipv4_piece * 10 + number;
                    }
                    if (ipv4_piece > 255) return std::nullopt;
                    ++p;
                }
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return std::nullopt;
            break;
        }
        if (at(p) == ':') {
            ++p;
            // A single colon at the end, as in "1:2:", is refused. "1::" passes this test because
            // another colon follows.
            if (at(p) == kEof) return std::nullopt;
        } else if (at(p) != kEof) {
            return std::nullopt;
        }
        address[piece] = static_cast<std::uint16_t>(value);
        ++piece;
    }
    if (compress) {
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }
    return address;
}

std::string serialize_ipv6(const Ipv6& address) {
    // The first longest run of two or more zero pieces becomes "::".
    std::optional<std::size_t> compress;
    // Starting at 1 keeps a lone zero piece written as "0", and the strict comparison below lets
    // the first of two equal runs win.
    std::size_t best = 1;
    for (std::size_t i = 0; i < 8;) {
        std::size_t run = 0;
        while (i + run < 8 && address[i + run] == 0) ++run;
        if (run > best) {
            best = run;
            compress = i;
        }
        i += run == 0 ? 1 : run;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "[";
    for (std::size_t i = 0; i < 8; ++i) {
        if (compress && i == *compress) {
            // The piece before the run has already written one ':', so a second one completes "::"
            // unless the run starts at 0. 1:0:0:0:0:0:0:2 is built from "1:", ":" and "2". The
            // loop's own ++i makes the last step over the run.
            out += i == 0 ? "::" : ":";
            i += best - 1;
            continue;
        }
        const unsigned piece = address[i];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned digit = (piece >> shift) & 0xF;
            // Skips leading zeros but writes the last digit even when it is zero: 0x00a0 gives
            // "a0" and 0 gives "0".
            if (digit != 0 || started || shift == 0) {
                out.push_back(kHex[digit]);
                started = true;
            }
        }
        if (i != 7) out.push_back(':');
    }
    out.push_back(']');
    return out;
}

// ---- hosts ----

Result<std::string, UrlParseError> parse_opaque_host(std::string_view s) {
    std::string out;
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (is_forbidden_host_code_point(c)) return UrlParseError::Invalid;
        append_encoded(out, c, EncodeSet::C0Control);
    }
    return out;
}

// Domain to ASCII for the only inputs that need no UTS #46 tables: ASCII without "xn--" labels,
// where the mapping reduces to ASCII lower-casing.
Result<std::string, UrlParseError> domain_to_ascii(std::string domain) {
    for (char& ch : domain) {
        // Percent-decoding has already run, so a host typed as "%C3%A9" is caught here as two raw
        // bytes.
        if (static_cast<unsigned char>(ch) >= 0x80) return UrlParseError::NeedsIdna;
        ch = to_lower(static_cast<unsigned char>(ch));
    }
    // Visits the start of each label. After a trailing dot start equals the size, a position that
    // compare accepts and that simply does not match.
    for (std::size_t start = 0; start <= domain.size();) {
        if (domain.compare(start, 4, "xn--") == 0) return UrlParseError::NeedsIdna;
        const std::size_t dot = domain.find('.', start);
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    if (domain.empty()) return UrlParseError::Invalid;
    return domain;
}

// Returns the host in the form that Url stores. Bracketed text must be an IPv6 address whatever
// the scheme; for other text, special decides between a domain or IPv4 address and an opaque host.
Result<std::string, UrlParseError> parse_host(std::string_view input, bool special) {
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']') return UrlParseError::Invalid;
        const auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return UrlParseError::Invalid;
        return serialize_ipv6(*address);
    }
    if (!special) return parse_opaque_host(input);
    // Decoding must come before the check for forbidden characters, so that "a%2Fb" is seen as
    // "a/b" and refused.
    auto ascii = domain_to_ascii(percent_decode(input));
    if (!ascii) return ascii;
    for (char ch : *ascii) {
        if (is_forbidden_domain_code_point(static_cast<unsigned char>(ch))) return UrlParseError::Invalid;
    }
    if (ends_in_number(*ascii)) {
        const auto address = parse_ipv4(*ascii);
        if (!address) return UrlParseError::Invalid;
        return serialize_ipv4(*address);
    }
    return ascii;
}

// ---- paths ----

bool is_single_dot_segment(std::string_view s) { return s == "." || equals_ignoring_case(s, "%2e"); }

// Segments arrive with their escapes as typed, so the encoded spellings of a dot need comparisons
// of their own.
bool is_double_dot_segment(std::string_view s) {
    return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
           equals_ignoring_case(s, "%2e%2e");
}

// ---- the state machine ----

enum class State {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    // Entered after a non-special scheme and one '/'. A second '/' opens an authority; anything
    // else belongs to the path.
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Port,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
};

// Leading and trailing C0 controls and spaces go; tabs and newlines go everywhere.
std::string strip_input(std::string_view raw) {
    std::size_t begin = 0, end = raw.size();
    while (begin < end && static_cast<unsigned char>(raw[begin]) <= 0x20) ++begin;
    while (end > begin && static_cast<unsigned char>(raw[end - 1]) <= 0x20) --end;
    std::string out;
    out.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
        // Only ASCII bytes are dropped, so text that was valid UTF-8 stays valid.
        if (raw[i] != '\t' && raw[i] != '\n' && raw[i] != '\r') out.push_back(raw[i]);
    }
    return out;
}

// Working state of one parse. The caller adds 1 to pointer after each step, so a state hands its
// byte on to the next state with --pointer and skips one more byte with ++pointer. buffer collects
// the current component and has to be emptied before another state starts to use it.
struct Parser {
    std::string input;
    // Not owned; it must outlive the parse. When it is null, input without a scheme fails.
    const Url* base = nullptr;
    Url url;
    State state = State::SchemeStart;
    std::string buffer;
    // Signed because a restart sets it to -1, which the caller's increment turns into 0.
    std::ptrdiff_t pointer = 0;
    // Changed only by set_scheme, together with url.scheme. Slash handling, host parsing and query
    // encoding all depend on it.
    bool special = false;
    bool at_sign_seen = false;
    // While this is set, ':' is part of an IPv6 address and does not start a port.
    bool inside_brackets = false;
    // Survives a further '@': in "a:b@c@h" the later text joins the password, which becomes
    // "b%40c".
    bool password_token_seen = false;
    // Has a meaning only after step has returned false.
    UrlParseError error = UrlParseError::Invalid;

    bool next_is(char c) const {
        const auto next = static_cast<std::size_t>(pointer + 1);
        return next < input.size() && input[next] == c;
    }

    bool fail(UrlParseError e) {
        error = e;
        return false;
    }

    void set_scheme(std::string scheme) {
        url.scheme = std::move(scheme);
        special = is_special_scheme(url.scheme);
    }

    void copy_authority_from_base() {
        url.username = base->username;
        url.password = base->password;
        url.host = base->host;
        url.port = base->port;
    }

    void begin_query() {
        // Empty but present, so that a bare '?' survives serialisation. State::Query dereferences
        // url.query and relies on this.
        url.query = std::string();
        state = State::Query;
    }

    void begin_fragment() {
        url.fragment = std::string();
        state = State::Fragment;
    }

    void shorten_path() {
        // At the root there is nothing to remove, so surplus ".." segments have no effect.
        if (!url.path.empty()) url.path.pop_back();
    }

    // In special URLs a backslash does everything a slash does, as browsers have always read it.
    bool is_slash(int c) const { return c == '/' || (special && c == '\\'); }
    bool ends_authority(int c) const { return c == kEof || is_slash(c) || c == '?' || c == '#'; }

    bool step(int c);
};

// Handles the byte at pointer, or kEof, in the current state. False comes only from fail, which
// has stored the reason; true means "go on", not that the URL is complete.
bool Parser::step(int c) {
    switch (state) {
        case State::SchemeStart:
            if (is_alpha(c)) {
                buffer.push_back(to_lower(c));
                state = State::Scheme;
            } else {
                state = State::NoScheme;
                --pointer;
            }
            return true;

        case State::Scheme:
            if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
                buffer.push_back(to_lower(c));
                return true;
            }
            if (c == ':') {
                set_scheme(std::move(buffer));
                buffer.clear();
                if (url.scheme == "file") return fail(UrlParseError::FileScheme);
                // With an https base, "https:x" is relative: no "//" follows, so State::Relative
                // takes the host from the base. With no base or one of another scheme, the slashes
                // are optional and x becomes the host.
                if (special && base != nullptr && base->scheme == url.scheme) {
                    state = State::SpecialRelativeOrAuthority;
                } else if (special) {
                    state = State::SpecialAuthoritySlashes;
                } else if (next_is('/')) {
                    state = State::PathOrAuthority;
                    ++pointer;
                } else {
                    url.opaque_path = true;
                    state = State::OpaquePath;
                }
                return true;
            }
            // Not a scheme after all: read the whole input again as a relative reference.
            buffer.clear();
            state = State::NoScheme;
            pointer = -1;
            return true;

        case State::NoScheme:
            // A base with an opaque path has no segments to resolve against, so it can only be
            // given a new fragment.
            if (base == nullptr || (base->opaque_path && c != '#')) return fail(UrlParseError::Invalid);
            if (base->opaque_path) {
                set_scheme(base->scheme);
                url.opaque_path = true;
                url.opaque_path_text = base->opaque_path_text;
                url.query = base->query;
                begin_fragment();
                return true;
            }
            if (base->scheme == "file") return fail(UrlParseError::FileScheme);
            state = State::Relative;
            --pointer;
            return true;

        case State::SpecialRelativeOrAuthority:
            if (c == '/' && next_is('/')) {
                state = State::SpecialAuthorityIgnoreSlashes;
                ++pointer;
            } else {
                state = State::Relative;
                --pointer;
            }
            return true;

        case State::PathOrAuthority:
            if (c == '/') {
                state = State::Authority;
            } else {
                state = State::Path;
                --pointer;
            }
            return true;

        case State::Relative:
            set_scheme(base->scheme);
            if (is_slash(c)) {
                state = State::RelativeSlash;
                return true;
            }
            // Starts from the base and changes what the first character calls for. With base path
            // /a/b and query q, empty input keeps both, "?x" replaces the query, "#x" keeps both
            // and adds a fragment, and "c" drops the query and the last segment, giving /a/c. The
            // base's fragment is not copied.
            copy_authority_from_base();
            url.path = base->path;
            url.query = base->query;
            if (c == '?') {
                begin_query();
            } else if (c == '#') {
                begin_fragment();
            } else if (c != kEof) {
                url.query.reset();
                shorten_path();
                state = State::Path;
                --pointer;
            }
            return true;

        case State::RelativeSlash:
            if (special && (c == '/' || c == '\\')) {
                state = State::SpecialAuthorityIgnoreSlashes;
            } else if (c == '/') {
                state = State::Authority;
            } else {
                // A single slash, as in "/x", keeps the authority of the base but not its path or
                // query.
                copy_authority_from_base();
                state = State::Path;
                --pointer;
            }
            return true;

        case State::SpecialAuthoritySlashes:
            state = State::SpecialAuthorityIgnoreSlashes;
            if (c == '/' && next_is('/')) {
                ++pointer;
            } else {
                --pointer;
            }
            return true;

        case State::SpecialAuthorityIgnoreSlashes:
            if (c != '/' && c != '\\') {
                state = State::Authority;
                --pointer;
            }
            return true;

        case State::Authority:
            if (c == '@') {
                // Another '@' shows that the previous one belonged to the credentials, so it is
                // put back in encoded form. For "a@b@h" the username grows from "a" to "a%40b",
                // and h is the host.
                if (at_sign_seen) buffer.insert(0, "%40");
                at_sign_seen = true;
                for (char ch : buffer) {
                    // Only the first ':' separates username and password. Later ones fall through
                    // and are stored as "%3A".
                    if (ch == ':' && !password_token_seen) {
                        password_token_seen = true;
                        continue;
                    }
                    append_encoded(password_token_seen ? url.password : url.username, static_cast<unsigned char>(ch),
                                   EncodeSet::Userinfo);
                }
                buffer.clear();
            } else if (ends_authority(c)) {
                // Credentials with no host behind them, as in "u@/", fail even for schemes that
                // otherwise allow an empty host.
                if (at_sign_seen && buffer.empty()) return fail(UrlParseError::Invalid);
                // Read the text after the last '@' again, this time as host and port.
                pointer -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
                buffer.clear();
                state = State::Host;
            } else {
                buffer.push_back(static_cast<char>(c));
            }
            return true;

        case State::Host:
            if (c == ':' && !inside_brackets) {
                if (buffer.empty()) return fail(UrlParseError::Invalid);
                auto host = parse_host(buffer, special);
                if (!host) return fail(host.error());
                url.host = std::move(*host);
                buffer.clear();
                state = State::Port;
            } else if (ends_authority(c)) {
                // Steps back so that State::PathStart sees the delimiter itself, which may be a
                // slash, '?', '#' or the end.
                --pointer;
                if (special && buffer.empty()) return fail(UrlParseError::Invalid);
                auto host = parse_host(buffer, special);
                if (!host) return fail(host.error());
                url.host = std::move(*host);
                buffer.clear();
                state = State::PathStart;
            } else {
                if (c == '[') inside_brackets = true;
                if (c == ']') inside_brackets = false;
                buffer.push_back(static_cast<char>(c));
            }
            return true;

        case State::Port:
            if (is_digit(c)) {
                buffer.push_back(static_cast<char>(c));
                return true;
            }
            if (!ends_authority(c)) return fail(UrlParseError::Invalid);
            // A colon with no digits after it is accepted and leaves the port unset.
            if (!buffer.empty()) {
                std::uint32_t port = 0;
                for (char digit : buffer) {
                    port = port * 10 + static_cast<std::uint32_t>(digit - '0');
                    // Testing after each digit keeps a long run from overflowing port, and still
                    // lets leading zeros such as "00443" through.
                    if (port > 65535) return fail(UrlParseError::Invalid);
                }
                const auto value = static_cast<std::uint16_t>(port);
                // Leaving out the default port makes an https URL with ":443" equal to the same
                // URL without it.
                if (default_port(url.scheme) == value) {
                    url.port.reset();
                } else {
                    url.port = value;
                }
                buffer.clear();
            }
            state = State::PathStart;
            --pointer;
            return true;

        case State::PathStart:
            // Special URLs go on to State::Path even at the end of the text. It then stores one
            // empty segment, which serialises as "/". Other URLs may keep an empty path.
            if (special) {
                state = State::Path;
                if (c != '/' && c != '\\') --pointer;
            } else if (c == '?') {
                begin_query();
            } else if (c == '#') {
                begin_fragment();
            } else if (c != kEof) {
                state = State::Path;
                if (c != '/') --pointer;
            }
            return true;

        case State::Path:
            if (c == kEof || is_slash(c) || c == '?' || c == '#') {
                if (is_double_dot_segment(buffer)) {
                    shorten_path();
                    // A dot segment that ends the path leaves an empty segment, so the result ends
                    // in '/': "/a/b/.." gives "/a/", whereas "/a/b/../c" gives "/a/c".
                    if (!is_slash(c)) url.path.emplace_back();
                } else if (is_single_dot_segment(buffer)) {
                    if (!is_slash(c)) url.path.emplace_back();
                } else {
                    url.path.push_back(std::move(buffer));
                }
                // Needed after the move above as well, since a moved-from string has no guaranteed
                // content.
                buffer.clear();
                if (c == '?') {
                    begin_query();
                } else if (c == '#') {
                    begin_fragment();
                }
            } else {
                append_encoded(buffer, c, EncodeSet::Path);
            }
            return true;

        case State::OpaquePath:
            if (c == '?') {
                begin_query();
            } else if (c == '#') {
                begin_fragment();
            } else if (c == ' ') {
                // A space right before '?' or '#' is encoded so that the path keeps it on a round trip.
                url.opaque_path_text += next_is('?') || next_is('#') ? "%20" : " ";
            } else if (c != kEof) {
                append_encoded(url.opaque_path_text, c, EncodeSet::C0Control);
            }
            return true;

        case State::Query:
            if (c == '#') {
                begin_fragment();
            } else if (c != kEof) {
                append_encoded(*url.query, c, special ? EncodeSet::SpecialQuery : EncodeSet::Query);
            }
            return true;

        case State::Fragment:
            if (c != kEof) append_encoded(*url.fragment, c, EncodeSet::Fragment);
            return true;
    }
    return fail(UrlParseError::Invalid);
}

}  // namespace

// The result can hold any bytes, including NUL and broken UTF-8, so callers must check it before
// using it as text.
std::string percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && is_hex(static_cast<unsigned char>(s[i + 1])) &&
            is_hex(static_cast<unsigned char>(s[i + 2]))) {
            out.push_back(static_cast<char>(hex_value(static_cast<unsigned char>(s[i + 1])) * 16 +
                                            hex_value(static_cast<unsigned char>(s[i + 2]))));
            // Passes over both digits, so decoded output is not decoded again: "%2541" gives "%41"
            // and not "A".
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// Compares exact bytes, as default_port does, so the scheme must already be lower-case, the way
// Url stores it.
bool is_special_scheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
           scheme == "file";
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

Result<Url, UrlParseError> parse_url_checked(std::string_view input, const Url* base) {
    if (!is_valid_utf8(input)) return UrlParseError::InvalidUtf8;
    Parser parser;
    parser.input = strip_input(input);
    parser.base = base;
    const auto size = static_cast<std::ptrdiff_t>(parser.input.size());
    // Every state either consumes its code point or hands it on to a state further along, and only
    // the scheme state rewinds (once, to the start), so this loop ends after a few passes over the input.
    while (true) {
        const int c = parser.pointer < size ? static_cast<unsigned char>(parser.input[parser.pointer]) : kEof;
        if (!parser.step(c)) return parser.error;
        // Tested after the step, so that kEof itself reaches a state and the last component gets
        // stored. A state that stepped back at the end has handed kEof on, and the loop continues.
        if (parser.pointer == size) break;
        ++parser.pointer;
    }
    return std::move(parser.url);
}

std::optional<Url> parse_url(std::string_view input, const Url* base) {
    auto result = parse_url_checked(input, base);
    if (!result) return std::nullopt;
    return std::move(result).value();
}

// Each segment brings the '/' in front of it: the segments "a" and "" give "/a/", and an empty
// list gives "".
std::string url_pathname(const Url& url) {
    if (url.opaque_path) return url.opaque_path_text;
    std::string out;
    for (const auto& segment : url.path) {
        out.push_back('/');
        out += segment;
    }
    return out;
}

// An empty query gives "" here, while url_href still writes its '?'.
std::string url_search(const Url& url) { return url.query && !url.query->empty() ? "?" + *url.query : ""; }

std::string url_hash(const Url& url) { return url.fragment && !url.fragment->empty() ? "#" + *url.fragment : ""; }

std::string url_host_port(const Url& url) {
    if (!url.host) return "";
    return url.port ? *url.host + ":" + std::to_string(*url.port) : *url.host;
}

std::string url_href(const Url& url) {
    std::string out = url.scheme + ":";
    if (url.host) {
        out += "//";
        if (!url.username.empty() || !url.password.empty()) {
            out += url.username;
            if (!url.password.empty()) out += ":" + url.password;
            out.push_back('@');
        }
        out += url_host_port(url);
    } else if (!url.opaque_path && url.path.size() > 1 && url.path.front().empty()) {
        // Without this "/." a path starting with "//" would read back as an authority.
        out += "/.";
    }
    out += url_pathname(url);
    if (url.query) out += "?" + *url.query;
    if (url.fragment) out += "#" + *url.fragment;
    return out;
}

UrlOrigin url_origin(const Url& url) {
    if (url.scheme == "blob") {
        // A blob URL made by a web page carries its creator's URL as its path.
        const auto inner = parse_url(url_pathname(url));
        // The recursion goes one level deep at most, because the inner scheme is http or https and
        // not blob.
        if (inner && (inner->scheme == "http" || inner->scheme == "https")) return url_origin(*inner);
        return UrlOrigin{};
    }
    // A default-constructed UrlOrigin is opaque.
    if (url.scheme == "file" || !is_special_scheme(url.scheme)) return UrlOrigin{};
    return UrlOrigin{false, url.scheme, url.host.value_or(""), url.port};
}

bool same_origin(const Url& a, const Url& b) {
    const UrlOrigin x = url_origin(a), y = url_origin(b);
    return !x.opaque && !y.opaque && x.scheme == y.scheme && x.host == y.host && x.port == y.port;
}

std::string url_origin_text(const Url& url) {
    const UrlOrigin origin = url_origin(url);
    if (origin.opaque) return "null";
    std::string out = origin.scheme;
    out.append("://").append(origin.host);
    if (origin.port) out.append(":").append(std::to_string(*origin.port));
    return out;
}

}  // namespace tavra::core
