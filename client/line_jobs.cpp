#include "client/line_jobs.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "segmenter/unicode_text.h"

namespace client {
namespace {

const char* const kNotUtf8 = "not valid UTF-8";
const char* const kHasNul = "holds a NUL byte";
// The classifier's answer when no word of a document is known: 文本内容太短或无效，不能确定类别
const char* const kTooShort =
    "\xE6\x96\x87\xE6\x9C\xAC\xE5\x86\x85\xE5\xAE\xB9\xE5\xA4\xAA\xE7\x9F\xAD\xE6\x88\x96\xE6\x97\xA0\xE6\x95\x88"
    "\xEF\xBC\x8C\xE4\xB8\x8D\xE8\x83\xBD\xE7\xA1\xAE\xE5\xAE\x9A\xE7\xB1\xBB\xE5\x88\xAB";

// The decoded code points are thrown away; only the verdict matters.
bool validUtf8(std::string_view line) {
    std::vector<char32_t> cps;
    size_t bad = 0;
    return segmenter::decodeUtf8(line, cps, nullptr, bad);
}

}  // namespace

// Appends `s` as a quoted JSON string. Bytes from 0x80 up pass through unchanged, so the input
// must already be valid UTF-8.
void appendJsonString(std::string_view s, std::string& out) {
    out.push_back('"');
    for (const char ch : s) {
        // Without the unsigned cast, bytes of multibyte characters could be negative, fall below
        // 0x20 and be escaped one by one.
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out.push_back(ch);
                }
        }
    }
    out.push_back('"');
}

// Prints a number as Python's repr(round(value, 6)) would. 0.1234567 becomes 0.123457, in
// scientific form 1.23457e-01, so the digits are 123457, the point is 0 and the result is
// "0.123457".
std::string roundedProbability(double value) {
    // round(value, 6): the correctly rounded decimal, read back.
    char fixed[64];
    std::snprintf(fixed, sizeof fixed, "%.6f", value);
    const double rounded = std::strtod(fixed, nullptr);
    // repr: the shortest digits that read back, fixed between 1e-4 and 1e16, else
    // d.ddde-XX.
    char sci[64];
    const auto done = std::to_chars(sci, sci + sizeof sci, rounded, std::chars_format::scientific);
    // to_chars writes no NUL, so the end of the text comes from the returned pointer.
    std::string text(sci, done.ptr);
    const size_t e = text.find('e');
    std::string mantissa = text.substr(0, e);
    const int exponent = std::atoi(text.c_str() + e + 1);
    bool negative = false;
    if (!mantissa.empty() && mantissa[0] == '-') {
        negative = true;
        mantissa.erase(0, 1);
    }
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits.push_back(c);
    const int point = exponent + 1;  // digits before the decimal point
    std::string out = negative ? "-" : "";
    // Zero has no meaningful exponent and is settled first. Its sign survives: -0.0000001 rounds
    // to "-0.0".
    if (rounded == 0) return out + "0.0";
    // 0.00002 has exponent -5, so point is -4 and the text is "2e-05"; 0.0001 has point -3 and
    // stays fixed.
    if (point < -3 || point > 16) {
        out += digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        char exp[16];
        std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        return out + exp;
    }
    if (point <= 0) return out + "0." + std::string(size_t(-point), '0') + digits;
    // A whole number keeps a decimal part: 1 has one digit and point 1, which gives "1.0".
    if (size_t(point) >= digits.size()) return out + digits + std::string(size_t(point) - digits.size(), '0') + ".0";
    return out + digits.substr(0, size_t(point)) + "." + digits.substr(size_t(point));
}

// Leaves classifier_ unset, which is how convertLine knows the job tags. On failure the result is
// null, and TextTagger::open has been given `outcome` and `message` to explain it.
std::unique_ptr<LineJob> LineJob::openTag(const std::string& dir, const ne_tagger::TagOptions& groups,
                                          LineFormat format, LoadOutcome& outcome, std::string& message) {
    std::unique_ptr<LineJob> job(new LineJob());
    job->format_ = format;
    job->tagger_ = TextTagger::open(dir, groups, outcome, message);
    if (!job->tagger_) return nullptr;
    return job;
}

std::unique_ptr<LineJob> LineJob::openClassify(const std::string& dir, LineFormat format, int top, LoadOutcome& outcome,
                                               std::string& message) {
    std::unique_ptr<LineJob> job(new LineJob());
    job->format_ = format;
    // Used by the Json format alone, where a value above 0 also adds the "top" list.
    job->top_ = top;
    job->classifier_ = TextClassifier::open(dir, outcome, message);
    if (!job->classifier_) return nullptr;
    return job;
}

// Keeps the output in step with the input: whatever the format, a refused line still yields one
// line, and `problem` says what was written for it.
void LineJob::standIn(std::string_view line, const char* why, std::string& output, std::string& problem) const {
    problem = why;
    if (format_ == LineFormat::Json) {
        output += "{\"error\": ";
        appendJsonString(why, output);
        output += "}";
        problem += "; an error object written";
    } else if (format_ == LineFormat::Plain) {
        problem += "; an empty line written";
    } else {
        output += line;
        problem += "; copied unchanged";
    }
}

// Appends to `output` without a newline and resets `problem`. A refused line still returns an OK
// status; a failed status means the engine itself could not answer.
common::Status LineJob::convertLine(std::string_view line, std::string& output, std::string& problem) const {
    problem.clear();
    if (!validUtf8(line)) {
        standIn(line, kNotUtf8, output, problem);
        return common::Status();
    }
    // Needs its own test because a NUL byte is valid UTF-8.
    if (line.find('\0') != std::string_view::npos) {
        standIn(line, kHasNul, output, problem);
        return common::Status();
    }
    if (tagger_) {
        // One list per thread, so the workers of convert never share it and its storage is reused
        // from line to line.
        thread_local std::vector<TextEntity> entities;
        common::Status status = tagger_->entities(line, entities);
        if (!status.ok()) return status;
        if (format_ == LineFormat::Bracketed) {
            // `pos` is the end of the text already copied. The entities must come in order without
            // overlap, or `e.byteStart - pos` would wrap around. Bytes 3 to 9 of 在北京开会 with label
            // Ns give 在[北京]Ns开会.
            size_t pos = 0;
            for (const TextEntity& e : entities) {
                output.append(line.substr(pos, e.byteStart - pos));
                output.push_back('[');
                output.append(line.substr(e.byteStart, e.byteEnd - e.byteStart));
                output.push_back(']');
                output += e.label;
                pos = e.byteEnd;
            }
            output.append(line.substr(pos));
            return common::Status();
        }
        output += "{\"entities\": [";
        for (size_t k = 0; k < entities.size(); ++k) {
            const TextEntity& e = entities[k];
            if (k > 0) output += ", ";
            // The reported start and end are separate fields from the byte offsets that cut the
            // text below; the two pairs must not be swapped.
            output += "{\"start\": " + std::to_string(e.start) + ", \"end\": " + std::to_string(e.end) + ", \"text\": ";
            appendJsonString(line.substr(e.byteStart, e.byteEnd - e.byteStart), output);
            output += ", \"class\": ";
            appendJsonString(e.label, output);
            output += "}";
        }
        output += "]}";
        return common::Status();
    }
    std::string label;
    std::vector<RankedClass> ranked;
    const int k = format_ == LineFormat::Json ? top_ : 0;
    common::Status status = classifier_->classify(line, k, label, ranked);
    if (!status.ok()) return status;
    if (format_ != LineFormat::Json) {
        output += label;
        return common::Status();
    }
    output += "{\"class\": ";
    // This must match the classifier's message byte for byte, or the message would be written as a
    // class name.
    if (label == kTooShort) {
        output += "null, \"reason\": \"no word of the text is known to the classifier\"";
    } else if (label.empty()) {
        output += "null, \"reason\": \"the classifier gave no category\"";
    } else if (const size_t at = label.find(" or "); at != std::string::npos) {
        // Two close classes become an array: "A or B" gives ["A", "B"], the 4 being the length of
        // " or ".
        output += "[";
        appendJsonString(std::string_view(label).substr(0, at), output);
        output += ", ";
        appendJsonString(std::string_view(label).substr(at + 4), output);
        output += "]";
    } else {
        appendJsonString(label, output);
    }
    if (top_ > 0) {
        // Written even when the ranking is empty, so a reader that asked for it finds the key on
        // each classified line.
        output += ", \"top\": [";
        for (size_t j = 0; j < ranked.size(); ++j) {
            if (j > 0) output += ", ";
            output += "{\"class\": ";
            appendJsonString(ranked[j].name, output);
            output += ", \"probability\": " + roundedProbability(ranked[j].probability) + "}";
        }
        output += "]";
    }
    output += "}";
    return common::Status();
}

// On success `output` has one newline-ended line per input line, even if the last input line had
// no newline. On failure it may hold the text of earlier ranges and should not be used.
common::Status LineJob::convert(std::string_view lines, int threads, std::string& output, std::string& problems) const {
    output.clear();
    problems.clear();
    // The lines, then contiguous ranges of them of about equal bytes, one per thread.
    std::vector<size_t> starts;
    for (size_t k = 0; k < lines.size();) {
        starts.push_back(k);
        const size_t end = lines.find('\n', k);
        k = end == std::string_view::npos ? lines.size() : end + 1;
    }
    // The end marker lets line k always span starts[k] to starts[k + 1]: "a\nbb\n" gives 0, 2, 5
    // and two lines.
    starts.push_back(lines.size());
    const size_t count = starts.size() - 1;
    // No more parts than lines, and at least one, so an empty input or a thread count of 0 still
    // gives a valid split.
    const size_t parts = std::max<size_t>(1, std::min<size_t>(size_t(std::max(threads, 1)), count));
    struct Part {
        size_t first = 0, last = 0;
        std::string output, problems;
        common::Status status;
    };
    std::vector<Part> work(parts);
    size_t line = 0;
    for (size_t p = 0; p < parts; ++p) {
        work[p].first = line;
        // The byte offset where this part should end: 100 bytes in 4 parts give 25, 50, 75 and
        // 100. A line starting before it belongs to the part whole, so long lines can leave later
        // parts empty.
        const size_t target = lines.size() * (p + 1) / parts;
        while (line < count && (starts[line] < target || line == work[p].first)) ++line;
        if (p + 1 == parts) line = count;
        work[p].last = line;
    }
    // Each call writes to its own Part and just reads the shared lines and offsets, so the parts
    // need no lock here.
    auto run = [&](Part& part) {
        std::string problem;
        for (size_t k = part.first; k < part.last; ++k) {
            std::string_view text = lines.substr(starts[k], starts[k + 1] - starts[k]);
            if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
            part.status = convertLine(text, part.output, problem);
            if (!part.status.ok()) return;
            part.output.push_back('\n');
            // k counts from 0 over the whole input, not within the part.
            if (!problem.empty()) part.problems += std::to_string(k) + "\t" + problem + "\n";
        }
    };
    if (parts == 1) {
        run(work[0]);
    } else {
        std::vector<std::thread> pool;
        // Part 0 runs on the calling thread, so one thread fewer is started. std::ref is needed
        // because std::thread copies its arguments and the results would be lost in the copy.
        for (size_t p = 1; p < parts; ++p) pool.emplace_back(run, std::ref(work[p]));
        run(work[0]);
        for (std::thread& t : pool) t.join();
    }
    // Joining in part order restores the input order, whichever thread finished first; the
    // earliest failed part decides the status.
    for (Part& part : work) {
        if (!part.status.ok()) return part.status;
        output += part.output;
        problems += part.problems;
    }
    return common::Status();
}

}  // namespace client
