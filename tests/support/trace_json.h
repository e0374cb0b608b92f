// Reads a tarnix-replay trace line (one JSON object) into a small tree, so tests
// can ask for `f["enemies"][0]["health"]` instead of searching the text. Only
// what the trace writer produces: objects, arrays, numbers, strings without
// escapes beyond \" and \\, true, false, null.
#pragma once
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// kind_ says which one of the value members was filled in; the others keep their defaults. The
// plain accessors do not check it, so num() on a string gives 0 and str() on a number gives an
// empty string.
class TraceValue {
public:
    enum class Kind { Null, Bool, Number, String, Array, Object };

    // One position, at, is passed by reference through all the helpers, and each leaves it just
    // past what it read. White space may follow the value, but anything else throws.
    static TraceValue Parse(const std::string& text) {
        size_t at = 0;
        TraceValue v = ParseAt(text, at);
        Skip(text, at);
        if (at != text.size()) throw std::runtime_error("trace: text after the value at " + std::to_string(at));
        return v;
    }

    Kind kind() const { return kind_; }
    bool Has(const std::string& key) const { return object_.count(key) != 0; }
    // Throws for a missing key and for a value that is not an object, whose map is empty. Call Has
    // first when a key is optional.
    const TraceValue& operator[](const std::string& key) const {
        auto it = object_.find(key);
        if (it == object_.end()) throw std::runtime_error("trace: no key " + key);
        return it->second;
    }
    const TraceValue& operator[](size_t i) const {
        if (i >= array_.size()) throw std::runtime_error("trace: no element " + std::to_string(i));
        return array_[i];
    }
    // Gives 0 for strings, numbers, flags and null, as their map is empty.
    size_t size() const { return kind_ == Kind::Array ? array_.size() : object_.size(); }
    double num() const { return number_; }
    // Cuts toward zero: 2.9 gives 2 and -2.9 gives -2.
    long integer() const { return static_cast<long>(number_); }
    bool flag() const { return flag_; }
    const std::string& str() const { return string_; }
    const std::vector<TraceValue>& items() const { return array_; }

private:
    static void Skip(const std::string& s, size_t& at) {
        while (at < s.size() && (s[at] == ' ' || s[at] == '\n' || s[at] == '\r' || s[at] == '\t')) ++at;
    }
    static void Expect(const std::string& s, size_t& at, char c) {
        Skip(s, at);
        if (at >= s.size() || s[at] != c)
            throw std::runtime_error(std::string("trace: expected ") + c + " at " + std::to_string(at));
        ++at;
    }
    static std::string ParseString(const std::string& s, size_t& at) {
        Expect(s, at, '"');
        std::string out;
        while (at < s.size() && s[at] != '"') {
            // Drops the backslash and takes the next character as it stands, so an escaped quote
            // does not end the string.
            if (s[at] == '\\' && at + 1 < s.size()) ++at;
            out += s[at++];
        }
        Expect(s, at, '"');
        return out;
    }
    // Picks the form from the first character and calls itself for members and elements.
    static TraceValue ParseAt(const std::string& s, size_t& at) {
        Skip(s, at);
        TraceValue v;
        if (at >= s.size()) throw std::runtime_error("trace: value missing");
        const char c = s[at];
        if (c == '{') {
            v.kind_ = Kind::Object;
            ++at;
            Skip(s, at);
            if (at < s.size() && s[at] == '}') {
                ++at;
                return v;
            }
            for (;;) {
                std::string key = ParseString(s, at);
                Expect(s, at, ':');
                // A repeated key keeps the last value.
                v.object_[key] = ParseAt(s, at);
                Skip(s, at);
                if (at < s.size() && s[at] == ',') {
                    // After a comma another key must follow, so a trailing comma throws in
                    // ParseString.
                    ++at;
                    continue;
                }
                Expect(s, at, '}');
                return v;
            }
        }
        if (c == '[') {
            v.kind_ = Kind::Array;
            ++at;
            Skip(s, at);
            if (at < s.size() && s[at] == ']') {
                ++at;
                return v;
            }
            for (;;) {
                v.array_.push_back(ParseAt(s, at));
                Skip(s, at);
                if (at < s.size() && s[at] == ',') {
                    ++at;
                    continue;
                }
                Expect(s, at, ']');
                return v;
            }
        }
        if (c == '"') {
            v.kind_ = Kind::String;
            v.string_ = ParseString(s, at);
            return v;
        }
        for (const char* word : {"true", "false", "null"}) {
            const std::string w = word;
            // Compares only the word's own length; letters run on after it are left for the caller
            // to reject.
            if (s.compare(at, w.size(), w) == 0) {
                at += w.size();
                v.kind_ = w == "null" ? Kind::Null : Kind::Bool;
                v.flag_ = w == "true";
                return v;
            }
        }
        size_t used = 0;
        v.kind_ = Kind::Number;
        // Looks at no more than 32 characters, and stod reports how many it used: "12.5," gives
        // 12.5 and moves on by 4. Text that is no number throws std::invalid_argument, which is
        // not a std::runtime_error.
        v.number_ = std::stod(s.substr(at, 32), &used);
        at += used;
        return v;
    }

    Kind kind_ = Kind::Null;
    bool flag_ = false;
    double number_ = 0;
    std::string string_;
    std::vector<TraceValue> array_;
    std::map<std::string, TraceValue> object_;
};
