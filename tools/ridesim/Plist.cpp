/*
 * Turns property-list XML into a tree of PlistValue by recursive descent over one in-memory
 * string. A file is read whole, then the parser walks forward with a single offset, and each
 * nested dict or array is filled in place by a recursive call. Failure travels back as false, and
 * the outermost call adds the offset where parsing stopped. The tree may be partly filled by then,
 * so callers should use it only after true.
 */
#include "Plist.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ridesim {

// Stops the program both for an absent key and for a value that is not a dictionary, so callers
// can chain lookups without testing each one.
const PlistValue& PlistValue::at(const std::string& key) const {
    auto it = dict.find(key);
    if (kind != Kind::Dict || it == dict.end()) {
        std::fprintf(stderr, "plist: missing key \"%s\"\n", key.c_str());
        std::abort();
    }
    return it->second;
}

namespace {

class Parser {
public:
    explicit Parser(const std::string& text) : s_(text) {}

    bool document(PlistValue& root, std::string& error) {
        skipProlog();
        if (!expectTag("plist")) return fail(error, "no <plist> element");
        // error_ is still empty when a text element has no closing tag, because textUntil()
        // returns false without a message; the fallback covers that case.
        if (!value(root)) return fail(error, error_.empty() ? "bad value" : error_);
        return true;
    }

private:
    // Borrowed, not copied: the text must outlive the parser.
    const std::string& s_;
    size_t pos_ = 0;
    std::string error_;

    bool fail(std::string& error, const std::string& what) {
        error = what + " near offset " + std::to_string(pos_);
        return false;
    }

    void skipSpace() {
        while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    }

    void skipProlog() {
        for (;;) {
            skipSpace();
            // compare() clamps the count at the end of the text, so it is valid while pos_ is at
            // most s_.size(), a bound the parser keeps.
            if (s_.compare(pos_, 2, "<?") == 0 || s_.compare(pos_, 2, "<!") == 0) {
                size_t end = s_.find('>', pos_);
                pos_ = end == std::string::npos ? s_.size() : end + 1;
            } else {
                return;
            }
        }
    }

    // Reads "<name ...>" or "<name/>"; returns the name, sets selfClosing.
    bool openTag(std::string& name, bool& selfClosing) {
        skipSpace();
        // A closing tag is refused without moving pos_, leaving it for closeTag() to consume.
        if (pos_ >= s_.size() || s_[pos_] != '<' || s_.compare(pos_, 2, "</") == 0) return false;
        size_t end = s_.find('>', pos_);
        if (end == std::string::npos) return false;
        std::string inner = s_.substr(pos_ + 1, end - pos_ - 1);
        selfClosing = !inner.empty() && inner.back() == '/';
        if (selfClosing) inner.pop_back();
        // Attributes are dropped: <plist version="1.0"> gives "plist", and <dict/> gives "dict"
        // with selfClosing set.
        name = inner.substr(0, inner.find_first_of(" \t\r\n"));
        pos_ = end + 1;
        return true;
    }

    bool expectTag(const std::string& want) {
        std::string name;
        bool selfClosing = false;
        return openTag(name, selfClosing) && name == want && !selfClosing;
    }

    bool closeTag(const std::string& name) {
        skipSpace();
        std::string want = "</" + name + ">";
        if (s_.compare(pos_, want.size(), want) != 0) {
            error_ = "expected " + want;
            return false;
        }
        pos_ += want.size();
        return true;
    }

    bool atClose() {
        skipSpace();
        return s_.compare(pos_, 2, "</") == 0;
    }

    static std::string unescape(const std::string& t) {
        std::string out;
        for (size_t i = 0; i < t.size(); ++i) {
            if (t[i] == '&') {
                size_t semi = t.find(';', i);
                std::string ent = t.substr(i + 1, semi - i - 1);
                out += ent == "lt" ? "<" : ent == "gt" ? ">" : ent == "amp" ? "&" : ent == "quot" ? "\"" : "'";
                // Lands on the semicolon so the loop's increment steps past it: "a&lt;b" becomes
                // "a<b".
                i = semi;
            } else {
                out += t[i];
            }
        }
        return out;
    }

    // Leading space is kept, since it belongs to the string's content.
    bool textUntil(const std::string& name, std::string& out) {
        size_t end = s_.find("</" + name + ">", pos_);
        if (end == std::string::npos) return false;
        out = unescape(s_.substr(pos_, end - pos_));
        pos_ = end;
        return closeTag(name);
    }

    bool value(PlistValue& v) {
        std::string name;
        bool selfClosing = false;
        if (!openTag(name, selfClosing)) {
            error_ = "expected a value";
            return false;
        }
        if (name == "true" || name == "false") {
            v.kind = PlistValue::Kind::Bool;
            v.boolean = name == "true";
            return selfClosing || closeTag(name);
        }
        if (name == "dict") {
            v.kind = PlistValue::Kind::Dict;
            if (selfClosing) return true;
            while (!atClose()) {
                std::string key;
                if (!expectTag("key") || !textUntil("key", key)) {
                    error_ = "expected <key>";
                    return false;
                }
                if (!value(v.dict[key])) return false;
            }
            return closeTag("dict");
        }
        if (name == "array") {
            v.kind = PlistValue::Kind::Array;
            if (selfClosing) return true;
            while (!atClose()) {
                v.array.emplace_back();
                // The reference to back() stays valid during the recursion because nested elements
                // go into the child's own array, not this one.
                if (!value(v.array.back())) return false;
            }
            return closeTag("array");
        }
        if (name == "string" || name == "real" || name == "integer") {
            v.kind = name == "string" ? PlistValue::Kind::String
                     : name == "real" ? PlistValue::Kind::Real : PlistValue::Kind::Integer;
            if (!selfClosing && !textUntil(name, v.text)) return false;
            // A self-closed number has empty text, which strtod turns into 0.
            if (v.kind != PlistValue::Kind::String) v.number = std::strtod(v.text.c_str(), nullptr);
            return true;
        }
        error_ = "unknown element <" + name + ">";
        return false;
    }
};

}  // namespace

bool parsePlist(const std::string& text, PlistValue& root, std::string& error) {
    return Parser(text).document(root, error);
}

bool readPlistFile(const std::string& path, PlistValue& root, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::stringstream ss;
    // An empty file yields an empty string here, which the parser then reports as having no plist
    // element.
    ss << in.rdbuf();
    return parsePlist(ss.str(), root, error);
}

bool parsePoint(const std::string& s, float& x, float& y) {
    // Spaces in the format match any run of whitespace, so "{12.5, -3}" gives 12.5 and -3. On
    // false x may already be changed: "{5}" sets it and then fails.
    return std::sscanf(s.c_str(), " {%f ,%f }", &x, &y) == 2;
}

}  // namespace ridesim
