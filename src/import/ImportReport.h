#pragma once

// What a drawing filter tells the operator about a drawing beside converting it: the
// entities or commands it leaves out (counted per kind, in the order they first came),
// and the reasons it refuses the drawing (values beyond what a machine reaches, geometry
// it cannot place), each naming its entity; the first ten are named, the rest counted.
// Filled while the drawing is read, shown by Convert before anything is written.
//
// Header-only, so that every build of a filter (the fuzz targets take their sources one by
// one) has it. One object per drawing, on the thread that reads it.

#include "core/Language.h"
#include "core/Logging.h"
#include "core/OperatorMessage.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The kinds left out, each with how often it came.
class LeftOutCounts {
public:
    void Add(std::string_view kind)
    {
        for (auto& entry : entries_)
            if (entry.first == kind) {
                ++entry.second;
                return;
            }
        entries_.emplace_back(std::string(kind), 1L);
    }
    bool empty() const { return entries_.empty(); }
    void clear() { entries_.clear(); }
    const std::vector<std::pair<std::string, long>>& Entries() const { return entries_; }
    // The heading (translated), then a line "<kind>: <count>" per kind; empty when none.
    std::string Text(const char* heading) const
    {
        if (entries_.empty()) return std::string();
        std::string text = Translate(heading);
        for (const auto& [kind, count] : entries_) text += "\n" + kind + ": " + std::to_string(count);
        return text;
    }

private:
    std::vector<std::pair<std::string, long>> entries_;
};

// The reasons a drawing is refused.
class ImportRefusals {
public:
    static std::string Shown(double value)
    {
        char text[40];
        std::snprintf(text, sizeof text, "%.6g", value);
        return text;
    }
    void Add(std::string reason)
    {
        ++count_;
        if (named_.size() < NamedAtMost) named_.push_back(std::move(reason));
    }
    // False, with the reason "<what()>: value <v> beyond what a machine reaches (<limit>)"
    // kept, when a value is not finite or larger than `limit` either way. `what` names the
    // entity; it is called only then (a drawing of millions of points checks each).
    template <class What>
    bool Reachable(const What& what, std::initializer_list<double> values, double limit)
    {
        for (const double v : values) {
            if (std::isfinite(v) && std::fabs(v) <= limit) continue;
            Add(what() + ": " + Translate("value") + " " + Shown(v) + " " + Translate("beyond what a machine reaches") +
                " (" + Shown(limit) + ")");
            return false;
        }
        return true;
    }
    bool empty() const { return count_ == 0; }
    void clear()
    {
        named_.clear();
        count_ = 0;
    }
    const std::vector<std::string>& Named() const { return named_; }
    // The heading (translated), the reasons one a line, and how many more there are.
    std::string Text(const char* heading) const
    {
        std::string text = Translate(heading);
        for (const std::string& reason : named_) text += "\n" + reason;
        if (count_ > static_cast<long>(named_.size()))
            text += "\n" + Translate("and more:") + " " + std::to_string(count_ - static_cast<long>(named_.size()));
        return text;
    }

private:
    static constexpr std::size_t NamedAtMost = 10;
    std::vector<std::string> named_;
    long count_ = 0;
};

// The text in the log (`prefix` before it) and in a message box titled `caption`.
inline void TellOperator(int32_t logWord, const char* prefix, const char* caption, const std::string& text)
{
    LogMessage(logWord, "%s%s", prefix, text.c_str());
    ShowOperatorMessage({Translate(caption), text});
}
