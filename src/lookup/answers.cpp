#include "lookup/answers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "lookup/outside_text.h"
#include "lookup/query.h"

namespace lookup {
namespace {

constexpr char kUnreadable[] = "The server's answer could not be read: ";

std::string Text(const QJsonValue& value) {
    return CleanOutsideText(value.toString().toStdString());
}

// A count or position: a whole number within int's range; fallback for anything else.
int Count(const QJsonValue& value, int fallback) {
    if (!value.isDouble())
        return fallback;
    const double d = value.toDouble();
    if (!(d >= 0) || d > std::numeric_limits<int>::max() || std::floor(d) != d)
        return fallback;
    return static_cast<int>(d);
}

// The names of an artist credit joined as their join phrases say: [{"name": "A", "joinphrase":
// " & "}, {"name": "B"}] is "A & B".
std::string ArtistCredit(const QJsonValue& credit) {
    std::string joined;
    for (const QJsonValue& part : credit.toArray()) {
        const QJsonObject o = part.toObject();
        QString name = o.value(QStringLiteral("name")).toString();
        if (name.isEmpty())
            name = o.value(QStringLiteral("artist"))
                       .toObject()
                       .value(QStringLiteral("name"))
                       .toString();
        joined += (name + o.value(QStringLiteral("joinphrase")).toString()).toStdString();
    }
    return CleanOutsideText(joined);
}

// The media's formats: "CD" for one, "2×CD" for two of a kind, "CD + DVD" for mixed ones.
std::string Formats(const QJsonArray& media) {
    std::vector<std::pair<std::string, int>> kinds;
    for (const QJsonValue& m : media) {
        std::string format = Text(m.toObject().value(QStringLiteral("format")));
        if (format.empty())
            format = "(unknown)";
        auto it = std::find_if(kinds.begin(), kinds.end(),
                               [&](const auto& k) { return k.first == format; });
        if (it == kinds.end())
            kinds.emplace_back(format, 1);
        else
            ++it->second;
    }
    std::string out;
    for (const auto& [format, count] : kinds) {
        if (!out.empty())
            out += " + ";
        out += (count > 1 ? std::to_string(count) + "\xC3\x97" : "") + format;
    }
    return out;
}

// The JSON object of an answer, or the reason it is none.
Outcome<QJsonObject> AnswerObject(std::string_view json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray(json.data(), static_cast<qsizetype>(json.size())), &error);
    if (error.error != QJsonParseError::NoError) {
        return Outcome<QJsonObject>::Failed(kUnreadable + error.errorString().toStdString() +
                                            " at byte " + std::to_string(error.offset));
    }
    if (!doc.isObject())
        return Outcome<QJsonObject>::Failed(std::string(kUnreadable) + "it is not a JSON object");
    return {doc.object(), {}};
}

// The year at the start of a date ("1998-03-02" gives "1998"); "" when it does not start with
// four digits.
std::string YearOf(const std::string& date) {
    if (date.size() < 4 ||
        !std::all_of(date.begin(), date.begin() + 4, [](char c) { return c >= '0' && c <= '9'; }))
        return "";
    return date.substr(0, 4);
}

// Genre names, most votes first (equal counts keep the answer's order).
std::vector<std::string> Genres(const QJsonArray& genres) {
    std::vector<std::pair<int, std::string>> voted;
    for (const QJsonValue& g : genres) {
        std::string name = Text(g.toObject().value(QStringLiteral("name")));
        if (!name.empty())
            voted.emplace_back(Count(g.toObject().value(QStringLiteral("count")), 0), name);
    }
    std::stable_sort(voted.begin(), voted.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> out;
    for (auto& [count, name] : voted)
        out.push_back(std::move(name));
    return out;
}

} // namespace

Outcome<std::vector<Candidate>> ParseSearchAnswer(std::string_view json) {
    using Result = Outcome<std::vector<Candidate>>;
    const Outcome<QJsonObject> answer = AnswerObject(json);
    if (!answer.ok())
        return Result::Failed(answer.error);
    const QJsonValue releases = answer.value.value(QStringLiteral("releases"));
    if (!releases.isArray())
        return Result::Failed(std::string(kUnreadable) + "it holds no list of releases");
    Result out;
    for (const QJsonValue& r : releases.toArray()) {
        const QJsonObject o = r.toObject();
        Candidate c;
        c.id = o.value(QStringLiteral("id")).toString().toStdString();
        if (!IsReleaseId(c.id))
            return Result::Failed(std::string(kUnreadable) + "a release has no valid ID");
        c.title = Text(o.value(QStringLiteral("title")));
        c.artist = ArtistCredit(o.value(QStringLiteral("artist-credit")));
        c.date = Text(o.value(QStringLiteral("date")));
        c.country = Text(o.value(QStringLiteral("country")));
        const QJsonArray media = o.value(QStringLiteral("media")).toArray();
        int mediaTracks = 0;
        for (const QJsonValue& m : media)
            mediaTracks += Count(m.toObject().value(QStringLiteral("track-count")), 0);
        c.trackCount = Count(o.value(QStringLiteral("track-count")), mediaTracks);
        c.format = Formats(media);
        c.score = std::clamp(Count(o.value(QStringLiteral("score")), 0), 0, 100);
        out.value.push_back(std::move(c));
    }
    std::stable_sort(out.value.begin(), out.value.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    return out;
}

Outcome<Release> ParseReleaseAnswer(std::string_view json) {
    using Result = Outcome<Release>;
    const Outcome<QJsonObject> answer = AnswerObject(json);
    if (!answer.ok())
        return Result::Failed(answer.error);
    const QJsonObject& o = answer.value;
    const QJsonValue media = o.value(QStringLiteral("media"));
    Result out;
    Release& release = out.value;
    release.id = o.value(QStringLiteral("id")).toString().toStdString();
    if (!IsReleaseId(release.id) || !media.isArray())
        return Result::Failed(std::string(kUnreadable) + "it is not a release with its tracks");
    release.title = Text(o.value(QStringLiteral("title")));
    release.artist = ArtistCredit(o.value(QStringLiteral("artist-credit")));
    release.date = Text(o.value(QStringLiteral("date")));
    const QJsonObject group = o.value(QStringLiteral("release-group")).toObject();
    release.year = YearOf(release.date);
    if (release.year.empty())
        release.year = YearOf(Text(group.value(QStringLiteral("first-release-date"))));
    release.genres = Genres(o.value(QStringLiteral("genres")).toArray());
    if (release.genres.empty())
        release.genres = Genres(group.value(QStringLiteral("genres")).toArray());
    int nextDisc = 1;
    for (const QJsonValue& m : media.toArray()) {
        const QJsonObject mo = m.toObject();
        const QJsonValue tracks = mo.value(QStringLiteral("tracks"));
        if (!tracks.isArray())
            return Result::Failed(std::string(kUnreadable) + "a medium has no list of tracks");
        Medium medium;
        medium.position = Count(mo.value(QStringLiteral("position")), nextDisc);
        medium.format = Text(mo.value(QStringLiteral("format")));
        int nextTrack = 1;
        for (const QJsonValue& t : tracks.toArray()) {
            const QJsonObject to = t.toObject();
            const QJsonObject recording = to.value(QStringLiteral("recording")).toObject();
            Track track;
            track.position = Count(to.value(QStringLiteral("position")), nextTrack);
            track.title = Text(to.value(QStringLiteral("title")));
            if (track.title.empty())
                track.title = Text(recording.value(QStringLiteral("title")));
            QJsonValue credit = to.value(QStringLiteral("artist-credit"));
            if (!credit.isArray())
                credit = recording.value(QStringLiteral("artist-credit"));
            track.artist = ArtistCredit(credit);
            if (track.artist.empty())
                track.artist = release.artist;
            track.lengthMs = Count(to.value(QStringLiteral("length")),
                                   Count(recording.value(QStringLiteral("length")), -1));
            nextTrack = track.position + 1;
            medium.tracks.push_back(std::move(track));
        }
        std::stable_sort(medium.tracks.begin(), medium.tracks.end(),
                         [](const Track& a, const Track& b) { return a.position < b.position; });
        nextDisc = medium.position + 1;
        release.media.push_back(std::move(medium));
    }
    std::stable_sort(release.media.begin(), release.media.end(),
                     [](const Medium& a, const Medium& b) { return a.position < b.position; });
    return out;
}

} // namespace lookup
