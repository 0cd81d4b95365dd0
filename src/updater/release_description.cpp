/*
 * Turns the body of an update endpoint's answer into a checked ReleaseDescription. The JSON reader
 * fills DescriptionFields through the JsonRecord tables, with the "platforms" object read by its
 * own cursor loop. read_release_description then settles which key gave the version, parses it,
 * checks the date and moves the other fields across. The checks run in a fixed order, so a body
 * with several faults reports the first one met. A missing top-level url or signature is no
 * failure here; decide_update judges that.
 */
#include "updater/release_description.hpp"

#include <array>

#include "core/json_reader.hpp"

namespace tavra::updater {
namespace {

// The description as the reader meets it, before the version is parsed.
struct DescriptionFields {
    std::optional<std::string> version;
    std::optional<std::string> name;  // another spelling of "version"
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::optional<std::vector<std::pair<std::string, PlatformRelease>>> platforms;
    std::optional<std::string> url;
    std::optional<std::string> signature;
};

// Declared ahead of the tables because the "platforms" handler calls it, while its definition has
// to follow the PlatformRelease specialization that its read_value call uses.
bool read_platforms(core::JsonCursor& c, std::vector<std::pair<std::string, PlatformRelease>>& out);

}  // namespace
}  // namespace tavra::updater

template <>
struct tavra::core::JsonRecord<tavra::updater::PlatformRelease> {
    using T = tavra::updater::PlatformRelease;
    static constexpr std::array kFields{json_field<&T::url>("url"), json_field<&T::signature>("signature")};
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
    static constexpr std::string_view kName = "PlatformRelease";
};

template <>
struct tavra::core::JsonRecord<tavra::updater::DescriptionFields> {
    using T = tavra::updater::DescriptionFields;
    static constexpr std::array kFields{
        json_field<&T::version>("version"),
        json_field<&T::name>("name"),
        json_field<&T::notes>("notes"),
        json_field<&T::pub_date>("pub_date"),
        JsonField<T>{"platforms", true,
                     [](JsonCursor& c, T& record) {
                         // A null counts as an absent key and leaves the optional empty, so
                         // decide_update turns to the top-level url and signature. An empty object
                         // differs: emplace makes an empty list, and a newer release then ends in
                         // NoPlatformEntry.
                         if (c.peek().kind == JsonTokenKind::Null) {
                             c.advance();
                             return true;
                         }
                         return tavra::updater::read_platforms(c, record.platforms.emplace());
                     }},
        json_field<&T::url>("url"),
        json_field<&T::signature>("signature"),
    };
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
    static constexpr std::string_view kName = "ReleaseDescription";
};

namespace tavra::updater {
namespace {

// An object from platform key to entry; a key given twice refuses the whole description.
bool read_platforms(core::JsonCursor& c, std::vector<std::pair<std::string, PlatformRelease>>& out) {
    if (c.peek().kind != core::JsonTokenKind::ObjectBegin) return c.fail(core::JsonReadFailure::WrongKind);
    if (!c.enter()) return false;
    c.advance();
    while (c.peek().kind != core::JsonTokenKind::ObjectEnd) {
        std::string key(c.peek().view());
        c.advance();
        // Compared with each entry kept so far, before the value is read, so a repeated key fails
        // even if its value is malformed.
        for (const auto& [seen, entry] : out) {
            if (seen == key) return c.fail(core::JsonReadFailure::DuplicateField);
        }
        PlatformRelease entry;
        if (!core::read_value(c, entry)) return false;
        out.emplace_back(std::move(key), std::move(entry));
    }
    // Moves past the closing brace and pairs with enter(); the failing returns above do not get
    // here, as they give up the whole read.
    c.advance();
    c.leave();
    return true;
}

// Reads exactly `count` ASCII digits starting at `at`; signs and spaces fail. The length test
// comes first so the loop cannot index past the end. Use `value` only after a true return: "1x"
// leaves 1 in it and returns false.
bool digits(std::string_view text, std::size_t at, std::size_t count, int& value) noexcept {
    if (at + count > text.size()) return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// `month` must already be within 1 to 12, since it indexes the table. February 1900 has 28 days,
// February 2000 has 29.
int days_in_month(int year, int month) noexcept {
    static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

}  // namespace

bool is_rfc3339_date_time(std::string_view text) noexcept {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The size test has to precede text[4] and the later indexing. Twenty is the shortest form: 19
    // characters of date and time plus a one-letter zone.
    if (!digits(text, 0, 4, year) || text.size() < 20 || text[4] != '-' || !digits(text, 5, 2, month) ||
        text[7] != '-' || !digits(text, 8, 2, day) || (text[10] != 'T' && text[10] != 't') ||
        !digits(text, 11, 2, hour) || text[13] != ':' || !digits(text, 14, 2, minute) || text[16] != ':' ||
        !digits(text, 17, 2, second)) {
        return false;
    }
    // The month's range is tested before days_in_month is called with it. Second 60 is accepted in
    // any minute, not just where a leap second can fall.
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 || minute > 59 ||
        second > 60) {
        return false;
    }
    // Index 19 follows the seconds. In "1985-04-12T23:20:50.52Z" it holds the dot, `at` then stops
    // at 22, and the zone is "Z". A fraction needs at least one digit; if digits run to the end,
    // the zone is empty and is refused below.
    std::size_t at = 19;
    if (text[at] == '.') {
        const std::size_t first = ++at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
        if (at == first) return false;
    }
    const std::string_view zone = text.substr(at);
    if (zone == "Z" || zone == "z") return true;
    int offset_hour = 0, offset_minute = 0;
    return zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && digits(zone, 1, 2, offset_hour) &&
           zone[3] == ':' && digits(zone, 4, 2, offset_minute) && offset_hour <= 23 && offset_minute <= 59;
}

Result<ReleaseDescription, ReleaseReadFailure> read_release_description(std::string_view body) {
    auto fields = core::read_json<DescriptionFields>(body);
    if (!fields) return ReleaseReadFailure::NotADescription;
    // Two spellings of the same value are refused even when they agree, so neither has to take
    // precedence.
    if (fields->version && fields->name) return ReleaseReadFailure::NotADescription;
    std::optional<std::string>& version = fields->version ? fields->version : fields->name;
    if (!version) return ReleaseReadFailure::MissingVersion;

    ReleaseDescription description;
    // "vv1.2.0" becomes "1.2.0". A text of nothing but "v"s finds no other character, and the min
    // turns npos into the size, so substr yields an empty string instead of throwing.
    description.version_text = version->substr(std::min(version->find_first_not_of('v'), version->size()));
    auto parsed = app::parse_semantic_version(description.version_text);
    if (!parsed) return ReleaseReadFailure::BadVersion;
    description.version = std::move(*parsed);
    if (fields->pub_date && !is_rfc3339_date_time(*fields->pub_date)) return ReleaseReadFailure::BadDate;
    description.notes = std::move(fields->notes);
    description.pub_date = std::move(fields->pub_date);
    description.platforms = std::move(fields->platforms);
    description.url = std::move(fields->url);
    description.signature = std::move(fields->signature);
    return description;
}

std::string_view release_read_failure_text(ReleaseReadFailure failure) noexcept {
    switch (failure) {
        case ReleaseReadFailure::NotADescription: return "not a release description";
        case ReleaseReadFailure::MissingVersion: return "missing field `version`";
        case ReleaseReadFailure::BadVersion: return "`version` is not a semantic version";
        case ReleaseReadFailure::BadDate: return "`pub_date` is not an RFC 3339 date-time";
    }
    return "unknown failure";
}

}  // namespace tavra::updater
