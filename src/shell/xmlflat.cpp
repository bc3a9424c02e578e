#include "shell/xmlflat.h"

#include <cstring>

namespace xmlflat {
namespace {

bool IsNameChar(unsigned char c) {
    return c >= 33 && c != '/' && c != '=' && c != '>' && c != '<';
}

// One flattening pass. Positions are indices into the source; every read is bounded by its size,
// so an unterminated construct simply runs to the end of the text.
class Reader {
public:
    Reader(const std::string& source, std::vector<std::string>& table,
           const std::function<void(const std::string&)>& onError, References references)
        : src_(source),
          n_(source.size()),
          table_(table),
          onError_(onError),
          decode_(references == References::Decode) {}

    void Run() {
        ResetTagPath();
        size_t pos = 0;
        for (int step = 0; step < kMaxSteps && pos < n_; ++step) {
            pos = SkipSpaceAndComments(pos);
            if (pos >= n_) break;
            const size_t start = pos;
            pos = Step(pos);
            // A stray character that no rule consumes (an attribute name starting with "/", say)
            // must not keep the reader in place until the step bound.
            if (pos == start) ++pos;
        }
    }

private:
    bool At(size_t pos, const char* text) const {
        const size_t len = std::strlen(text);
        return pos <= n_ && n_ - pos >= len && src_.compare(pos, len, text) == 0;
    }
    unsigned char Ch(size_t pos) const {
        return pos < n_ ? static_cast<unsigned char>(src_[pos]) : 0;
    }
    bool IsQuote(size_t pos) const { return Ch(pos) == '"' || Ch(pos) == '\''; }

    // Index just past the next `text` at or after `from`, or npos when the text ends first.
    size_t PastNext(size_t from, const char* text) const {
        const size_t found = src_.find(text, from);
        return found == std::string::npos ? found : found + std::strlen(text);
    }

    size_t SkipSpaceAndComments(size_t pos) const {
        bool afterConstruct = false;  // the last thing skipped was a declaration, PI or comment
        for (;;) {
            if (pos >= n_) return n_;
            if (At(pos, "<![CDATA[")) return pos;
            size_t past = std::string::npos;
            // A comment right after another construct is skipped whole; any other "<!" ends at
            // its first ">", which also ends a first comment that holds a ">".
            if (afterConstruct && At(pos, "<!--"))
                past = PastNext(pos + 4, "-->");
            else if (At(pos, "<!"))
                past = PastNext(pos + 2, ">");
            else if (At(pos, "<?"))
                past = PastNext(pos + 2, "?>");
            else if (Ch(pos) >= 33)
                return pos;
            else {
                ++pos;
                afterConstruct = false;
                continue;
            }
            // Unterminated declaration, comment or processing instruction: nothing more to read.
            if (past == std::string::npos) return n_;
            pos = past;
            afterConstruct = true;
        }
    }

    size_t ReadTagName(size_t pos) {
        pos = SkipSpaceAndComments(pos);
        name_.clear();
        for (; pos < n_ && IsNameChar(Ch(pos)); ++pos) {
            if (name_.size() >= kMaxName) continue;
            char c = src_[pos];
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            name_ += c;
        }
        return pos;
    }

    // A quote never closed has taken the rest of the text: say so, naming the element.
    void Unterminated() {
        if (onError_) onError_("Unterminated quoted value in " + path_);
    }

    void Emit(std::string value, bool mayDecode = true) {
        if (decode_ && mayDecode) value = DecodeReferences(value);
        while (!value.empty() && static_cast<unsigned char>(value.back()) <= 32) value.pop_back();
        table_.push_back(path_ + " " + value);
    }

    // Element text (or an unquoted value when `blankEnds`): up to "<", ">" or "/>"; a run in
    // double quotes is taken whole.
    size_t ReadUnquoted(size_t pos, bool blankEnds, size_t limit) {
        pos = SkipSpaceAndComments(pos);
        std::string value;
        auto take = [&](size_t p) {
            if (value.size() < limit) value += src_[p];
        };
        while (pos < n_) {
            const unsigned char c = Ch(pos);
            if (c == '<' || c == '>' || At(pos, "/>")) break;
            if (blankEnds && c <= 32) break;
            take(pos++);
            if (c == '"') {
                while (pos < n_ && Ch(pos) != '"') take(pos++);
                if (pos < n_)
                    take(pos++);
                else
                    Unterminated();
            }
        }
        Emit(std::move(value));
        return pos;
    }
    size_t ReadText(size_t pos) { return ReadUnquoted(pos, false, kMaxText); }
    size_t ReadBareValue(size_t pos) { return ReadUnquoted(pos, true, kMaxAttributeValue); }

    size_t ReadQuotedValue(size_t pos) {
        const char quote = src_[pos++];
        const size_t end = std::min(src_.find(quote, pos), n_);
        if (end == n_) Unterminated();
        Emit(src_.substr(pos, std::min(end - pos, kMaxAttributeValue)));
        return end < n_ ? end + 1 : n_;
    }

    size_t ReadCDATA(size_t pos) {
        pos += std::strlen("<![CDATA[");
        const size_t end = std::min(src_.find("]]>", pos), n_);
        Emit(src_.substr(pos, std::min(end - pos, kMaxCData)), false);
        return end < n_ ? end + 3 : n_;
    }

    // A value after "=": quoted when a quote follows, else unquoted.
    size_t ReadValue(size_t pos) {
        pos = SkipSpaceAndComments(pos);
        return IsQuote(pos) ? ReadQuotedValue(pos) : ReadBareValue(pos);
    }

    void ResetTagPath() {
        path_.clear();
        segments_.clear();
        pending_ = 0;
        noValue_ = false;
        name_.clear();
    }

    void PushTag(const std::string& name) {
        const bool slash = !segments_.empty();
        const size_t before = path_.size();
        path_ += (slash ? "/" : "") + name;
        if (path_.size() > kMaxPath) path_.resize(kMaxPath);
        segments_.push_back(Segment{before, std::min(before + (slash ? 1 : 0), path_.size())});
    }

    // Drops the last segment when it equals `name`; a mismatch is reported and changes nothing.
    bool PopTag(const std::string& name) {
        if (!segments_.empty() &&
            path_.compare(segments_.back().nameStart, std::string::npos, name) == 0) {
            PopTag();
            return true;
        }
        if (onError_) onError_(name + " not last token in " + path_);
        return false;
    }

    void PopTag() {
        if (segments_.empty()) return;
        path_.resize(segments_.back().start);
        segments_.pop_back();
    }

    void DropPendingAttributes() {
        for (int removed = PopTag(name_) ? 1 : 0; removed < pending_; ++removed) PopTag();
        pending_ = 0;
    }

    size_t Step(size_t pos) {
        if (At(pos, "</")) {
            pos = SkipSpaceAndComments(pos + 2);
            if (Ch(pos) != '>') pos = ReadTagName(pos);
            PopTag(name_);
            return pos + 1;
        }
        if (At(pos, "<![CDATA[")) return ReadCDATA(pos);
        if (Ch(pos) == '<') {
            pos = ReadTagName(pos + 1);
            PushTag(name_);
            pos = SkipSpaceAndComments(pos);
            if (At(pos, "/>")) {
                PopTag(name_);
                return pos + 2;
            }
            if (Ch(pos) == '=') return ReadValue(pos + 1);
            if (Ch(pos) == '>') return pos + 1;
            if (pos >= n_) return pos;
            pos = ReadAttribute(pos);
            // An attribute without "=" keeps its segment: later ones of the tag go below it.
            noValue_ = Ch(pos) != '=';
            return noValue_ ? pos : ReadValue(pos + 1);
        }
        if (Ch(pos) == '>') {
            if (pending_ > 0) DropPendingAttributes();
            return pos + 1;
        }
        if (At(pos, "/>")) {
            // The attributes and the element itself.
            PopTag(name_);
            for (int i = 0; i < pending_; ++i) PopTag();
            pending_ = 0;
            return pos + 2;
        }
        if (pending_ > 0) {
            if (!noValue_) {
                PopTag(name_);
                --pending_;
            }
            pos = ReadAttribute(pos);
            // Without "=", a ">" that follows is left to end the tag and drop the attributes.
            return Ch(pos) == '=' ? ReadValue(pos + 1) : pos;
        }
        return IsQuote(pos) ? ReadQuotedValue(pos) : ReadText(pos);
    }

    // An attribute stays on the path as a segment of its own until its start tag ends. Answers
    // the position of the "=" that should follow.
    size_t ReadAttribute(size_t pos) {
        pos = ReadTagName(pos);
        PushTag(name_);
        ++pending_;
        return SkipSpaceAndComments(pos);
    }

    struct Segment {
        size_t start;      // path length before the segment (its "/" included)
        size_t nameStart;  // where its name begins
    };

    const std::string& src_;
    const size_t n_;
    std::vector<std::string>& table_;
    const std::function<void(const std::string&)>& onError_;
    const bool decode_;
    std::string path_;
    std::vector<Segment> segments_;
    std::string name_;
    int pending_ = 0;
    bool noValue_ = false;
};

}  // namespace

std::string DecodeReferences(const std::string& text) {
    static const struct {
        const char* reference;
        char c;
    } known[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '&')
            for (const auto& k : known) {
                const size_t len = std::strlen(k.reference);
                if (text.compare(i, len, k.reference) == 0) {
                    out += k.c;
                    i += len;
                    replaced = true;
                    break;
                }
            }
        if (!replaced) out += text[i++];
    }
    return out;
}

void Flatten(const std::string& source, std::vector<std::string>& table,
             const std::function<void(const std::string&)>& onError, References references) {
    Reader(source, table, onError, references).Run();
}

bool Lookup(const std::vector<std::string>& table, const std::string& key, std::string& value) {
    const std::string prefix = key + " ";
    for (const std::string& line : table) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            value = line.substr(prefix.size());
            return true;
        }
    }
    return false;
}

}  // namespace xmlflat
