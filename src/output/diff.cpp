// The unified diff of one file, in the form GNU diff writes and `patch -p1` applies: Myers'
// linear-space line matching, hunks with three lines of context, and the marker for a last
// line without a line end.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "output/output.hpp"

namespace lingwell::output {
namespace {

// Lines end after LF only, as diff and patch read them; a CR stays part of its line.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t lf = text.find('\n', start);
        // The LF stays in the line, so "a\nb" gives "a\n" and "b". A last line that only gains or
        // loses its line end therefore compares as different and shows up in the diff. Empty text
        // gives no lines.
        std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

// Shortest edit script between two sequences of line ids, as a keep/drop flag per line.
class LineMatcher {
public:
    LineMatcher(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
        : a_(a), b_(b), keep_a_(a.size(), false), keep_b_(b.size(), false) {}

    // Flags start false and are only ever set to true, so a line that is never matched counts as
    // removed or added.
    void run() { compare(0, a_.size(), 0, b_.size()); }
    const std::vector<bool>& kept_a() const { return keep_a_; }
    const std::vector<bool>& kept_b() const { return keep_b_; }

private:
    // Half-open on both sides: lines a0 up to but not including a1 against b0 up to but not
    // including b1.
    struct Range {
        std::size_t a0, a1, b0, b1;
    };

    void compare(std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1) {
        // A work list takes the place of recursion, so large inputs cannot exhaust the call stack.
        std::vector<Range> work{{a0, a1, b0, b1}};
        while (!work.empty()) {
            Range r = work.back();
            work.pop_back();
            // Equal lines at the front, and then at the back, belong to some shortest script and
            // are kept at once. The bounds are checked again at each step, so the two loops cannot
            // claim the same line twice.
            while (r.a0 < r.a1 && r.b0 < r.b1 && a_[r.a0] == b_[r.b0]) {
                keep_a_[r.a0++] = true;
                keep_b_[r.b0++] = true;
            }
            while (r.a0 < r.a1 && r.b0 < r.b1 && a_[r.a1 - 1] == b_[r.b1 - 1]) {
                keep_a_[--r.a1] = true;
                keep_b_[--r.b1] = true;
            }
            // With one side used up, whatever is left on the other has no partner and keeps its
            // false flags.
            if (r.a0 == r.a1 || r.b0 == r.b1) continue;
            // For ids {1, 2} against {2, 3} this returns (2, 1). The front part, {1, 2} against
            // {2}, then loses its common last line to the trimming above, and the back part,
            // nothing against {3}, ends at the empty test.
            auto [x, y] = middle_snake(r);
            // Splitting at a corner would push the same range again and the loop would never end.
            if ((x == r.a0 && y == r.b0) || (x == r.a1 && y == r.b1)) {
                // No split point inside the range: nothing there matches.
                continue;
            }
            work.push_back({x, r.a1, y, r.b1});
            work.push_back({r.a0, x, r.b0, y});
        }
    }

    // A point on a shortest edit path through the range, from the forward and backward
    // searches meeting in the middle.
    std::pair<std::size_t, std::size_t> middle_snake(const Range& r) {
        // Works on diagonals k = x - y. vf_[offset + k] holds the furthest x reached on k from the
        // front, and vb_ holds the same counted from the back; -1 marks a diagonal not yet
        // reached. For n = 3 and m = 2, max_d is 3, offset 3 and length 8.
        const std::int64_t n = static_cast<std::int64_t>(r.a1 - r.a0);
        const std::int64_t m = static_cast<std::int64_t>(r.b1 - r.b0);
        const std::int64_t max_d = (n + m + 1) / 2;
        const std::int64_t offset = max_d;
        const std::int64_t length = 2 * max_d + 2;
        vf_.assign(static_cast<std::size_t>(length), -1);
        vb_.assign(static_cast<std::size_t>(length), -1);
        // Seeds the diagonal k = 1, so that the first round, d = 0 on k = 0, takes x = 0 from its
        // neighbour without a special case.
        vf_[static_cast<std::size_t>(offset + 1)] = 0;
        vb_[static_cast<std::size_t>(offset + 1)] = 0;
        const std::int64_t delta = n - m;
        // The edit count has the same parity as n - m. When that is odd the searches meet during a
        // forward step, otherwise during a backward one, so only one of them has to test for it.
        const bool front = (delta % 2) != 0;
        // These narrow the diagonal loops once a path has left the range, so later rounds skip
        // diagonals that lie outside it.
        std::int64_t k1start = 0, k1end = 0, k2start = 0, k2end = 0;
        auto A = [&](std::int64_t i) { return a_[r.a0 + static_cast<std::size_t>(i)]; };
        auto B = [&](std::int64_t j) { return b_[r.b0 + static_cast<std::size_t>(j)]; };
        auto at = [](std::vector<std::int64_t>& v, std::int64_t i) -> std::int64_t& {
            return v[static_cast<std::size_t>(i)];
        };
        for (std::int64_t d = 0; d < max_d; ++d) {
            for (std::int64_t k1 = -d + k1start; k1 <= d - k1end; k1 += 2) {
                std::int64_t k1o = offset + k1;
                std::int64_t x1;
                // Continues from the neighbour that got further: from k + 1 x stays, which adds a
                // line of b; from k - 1 x grows by one, which drops a line of a. At the two
                // outermost diagonals only one neighbour belongs to the previous round.
                if (k1 == -d || (k1 != d && at(vf_, k1o - 1) < at(vf_, k1o + 1)))
                    x1 = at(vf_, k1o + 1);
                else
                    x1 = at(vf_, k1o - 1) + 1;
                std::int64_t y1 = x1 - k1;
                // Matching lines cost no edit, so the path follows them as far as they go.
                while (x1 < n && y1 < m && A(x1) == B(y1)) {
                    ++x1;
                    ++y1;
                }
                at(vf_, k1o) = x1;
                if (x1 > n) {
                    k1end += 2;
                } else if (y1 > m) {
                    k1start += 2;
                } else if (front) {
                    // The backward search numbers its diagonals from the far corner, so forward
                    // diagonal k1 is its diagonal delta - k1.
                    std::int64_t k2o = offset + delta - k1;
                    if (k2o >= 0 && k2o < length && at(vb_, k2o) != -1) {
                        // Turns the distance from the end into a forward position; the searches
                        // have met once x1 reaches or passes it.
                        std::int64_t x2 = n - at(vb_, k2o);
                        if (x1 >= x2)
                            return {r.a0 + static_cast<std::size_t>(x1), r.b0 + static_cast<std::size_t>(y1)};
                    }
                }
            }
            for (std::int64_t k2 = -d + k2start; k2 <= d - k2end; k2 += 2) {
                std::int64_t k2o = offset + k2;
                std::int64_t x2;
                if (k2 == -d || (k2 != d && at(vb_, k2o - 1) < at(vb_, k2o + 1)))
                    x2 = at(vb_, k2o + 1);
                else
                    x2 = at(vb_, k2o - 1) + 1;
                std::int64_t y2 = x2 - k2;
                // The backward search reads both sides from the end: x2 = 0 stands for the last
                // line of the range.
                while (x2 < n && y2 < m && A(n - x2 - 1) == B(m - y2 - 1)) {
                    ++x2;
                    ++y2;
                }
                at(vb_, k2o) = x2;
                if (x2 > n) {
                    k2end += 2;
                } else if (y2 > m) {
                    k2start += 2;
                } else if (!front) {
                    std::int64_t k1o = offset + delta - k2;
                    if (k1o >= 0 && k1o < length && at(vf_, k1o) != -1) {
                        std::int64_t x1 = at(vf_, k1o);
                        // Equals x1 - k1, because k1o is offset + k1. The point returned is the
                        // forward one here too, so both searches answer in the same coordinates.
                        std::int64_t y1 = offset + x1 - k1o;
                        if (x1 >= n - x2)
                            return {r.a0 + static_cast<std::size_t>(x1), r.b0 + static_cast<std::size_t>(y1)};
                    }
                }
            }
        }
        // The searches never met, as with one line against a different one. The start corner tells
        // compare to leave the range unmatched.
        return {r.a0, r.b0};
    }

    // Held by reference: the caller's vectors must outlive the matcher.
    const std::vector<std::uint32_t>& a_;
    const std::vector<std::uint32_t>& b_;
    std::vector<bool> keep_a_;
    std::vector<bool> keep_b_;
    // Members rather than locals so that their storage is reused; middle_snake refills both on
    // each call.
    std::vector<std::int64_t> vf_;
    std::vector<std::int64_t> vb_;
};

// Half-open ranges, i in the old lines and j in the new. An equal run has the same length on both
// sides, while a change may be empty on one.
struct Opcode {
    bool equal;
    std::size_t i1, i2, j1, j2;
};

// Runs of unchanged lines and the changed stretches between them (removals before additions).
std::vector<Opcode> opcodes(const std::vector<bool>& keep_a, const std::vector<bool>& keep_b) {
    std::vector<Opcode> ops;
    std::size_t i = 0, j = 0;
    const std::size_t n = keep_a.size(), m = keep_b.size();
    // Relies on both vectors having the same number of kept lines; a kept line without a partner
    // would stop both indexes and the loop would never end. {1,0,1} against {1,1} gives equal
    // 0-1/0-1, changed 1-2/1-1, equal 2-3/1-2.
    while (i < n || j < m) {
        std::size_t i0 = i, j0 = j;
        while (i < n && !keep_a[i]) ++i;
        while (j < m && !keep_b[j]) ++j;
        if (i > i0 || j > j0) ops.push_back({false, i0, i, j0, j});
        i0 = i;
        j0 = j;
        while (i < n && j < m && keep_a[i] && keep_b[j]) {
            ++i;
            ++j;
        }
        if (i > i0) ops.push_back({true, i0, i, j0, j});
    }
    return ops;
}

// Hunks with `context` unchanged lines around each change; changes at most 2 * context lines
// apart share a hunk.
std::vector<std::vector<Opcode>> grouped(std::vector<Opcode> codes, std::size_t context) {
    std::vector<std::vector<Opcode>> groups;
    if (codes.empty()) return groups;
    if (codes.front().equal) {
        Opcode& c = codes.front();
        c.i1 = std::max(c.i1, c.i2 > context ? c.i2 - context : 0);
        c.j1 = std::max(c.j1, c.j2 > context ? c.j2 - context : 0);
    }
    if (codes.back().equal) {
        Opcode& c = codes.back();
        c.i2 = std::min(c.i2, c.i1 + context);
        c.j2 = std::min(c.j2, c.j1 + context);
    }
    std::vector<Opcode> group;
    for (Opcode c : codes) {
        // A run of 7 lines, 10 to 17, closes this hunk with 10 to 13 and opens the next at 14; a
        // run of 6 stays whole and joins the two changes. `c` is a copy, so its start can be moved
        // before it is pushed below.
        if (c.equal && c.i2 - c.i1 > 2 * context) {
            group.push_back({true, c.i1, std::min(c.i2, c.i1 + context), c.j1, std::min(c.j2, c.j1 + context)});
            groups.push_back(std::move(group));
            group.clear();
            c.i1 = std::max(c.i1, c.i2 - context);
            c.j1 = std::max(c.j1, c.j2 - context);
        }
        group.push_back(c);
    }
    // A group holding nothing but context has no change to show.
    if (!group.empty() && !(group.size() == 1 && group.front().equal)) groups.push_back(std::move(group));
    return groups;
}

std::string format_range(std::size_t start, std::size_t stop) {
    std::size_t beginning = start + 1;
    std::size_t length = stop - start;
    // Line numbers count from 1 and a length of 1 is left out: 4 to 5 gives "5", and 4 to 7 gives
    // "5,3". An empty range names the line before it, so 4 to 4 gives "4,0" and an empty file
    // gives "0,0".
    if (length == 1) return std::to_string(beginning);
    if (length == 0) --beginning;
    return std::to_string(beginning) + "," + std::to_string(length);
}

void add_line(std::string& out, char prefix, std::string_view line) {
    out += prefix;
    out += line;
    // Only the last line of a text can lack its LF. The line is ended first, so that the marker
    // stands on a line of its own.
    if (line.empty() || line.back() != '\n') out += "\n\\ No newline at end of file\n";
}

}  // namespace

std::string unified_diff_for_file(std::string_view rel_path, std::string_view before,
                                  std::string_view after) {
    // Equal texts give an empty string, without even the two header lines.
    if (before == after) return {};
    std::vector<std::string_view> a = split_lines(before);
    std::vector<std::string_view> b = split_lines(after);

    std::unordered_map<std::string_view, std::uint32_t> ids;
    auto intern = [&ids](const std::vector<std::string_view>& lines) {
        std::vector<std::uint32_t> out;
        out.reserve(lines.size());
        // The size is read before the insertion, so a new line gets the next free number and a
        // repeated one keeps its first: "x", "y", "x" become 0, 1, 0. With no gaps, the ids can
        // index `seen` directly.
        for (auto line : lines) out.push_back(ids.try_emplace(line, static_cast<std::uint32_t>(ids.size())).first->second);
        return out;
    };
    std::vector<std::uint32_t> ia = intern(a);
    std::vector<std::uint32_t> ib = intern(b);
    // A line that the other text lacks can never be kept, so only lines found in both texts go
    // through the matcher; a block of new lines or a text rewritten line by line costs nothing.
    std::vector<std::uint8_t> seen(ids.size(), 0);
    // Bit 1 marks a line found in the old text and bit 2 one found in the new, so 3 means both.
    for (auto id : ia) seen[id] |= 1;
    for (auto id : ib) seen[id] |= 2;
    // map_a[i] is the position in the full text of the filtered line fa[i], and map_b does the
    // same for fb; they carry the matcher's flags back below.
    std::vector<std::size_t> map_a, map_b;
    std::vector<std::uint32_t> fa, fb;
    for (std::size_t i = 0; i < ia.size(); ++i)
        if (seen[ia[i]] == 3) {
            map_a.push_back(i);
            fa.push_back(ia[i]);
        }
    for (std::size_t j = 0; j < ib.size(); ++j)
        if (seen[ib[j]] == 3) {
            map_b.push_back(j);
            fb.push_back(ib[j]);
        }
    LineMatcher matcher(fa, fb);
    matcher.run();
    std::vector<bool> keep_a(ia.size(), false), keep_b(ib.size(), false);
    for (std::size_t i = 0; i < fa.size(); ++i) keep_a[map_a[i]] = matcher.kept_a()[i];
    for (std::size_t j = 0; j < fb.size(); ++j) keep_b[map_b[j]] = matcher.kept_b()[j];

    // patch reads a name up to a tab or the line end only when the name holds a blank; git
    // ends such names with a tab for the same reason.
    std::string_view name_end = rel_path.find(' ') != std::string_view::npos ? "\t\n" : "\n";
    std::string out = "--- original/";
    out += rel_path;
    out += name_end;
    out += "+++ generated/";
    out += rel_path;
    out += name_end;
    for (const auto& group : grouped(opcodes(keep_a, keep_b), 3)) {
        // A group's opcodes follow on from each other, so its first start and last end give the
        // range of the whole hunk.
        const Opcode& first = group.front();
        const Opcode& last = group.back();
        out += "@@ -" + format_range(first.i1, last.i2) + " +" + format_range(first.j1, last.j2) + " @@\n";
        for (const Opcode& c : group) {
            if (c.equal) {
                // Context is taken from the old lines; the new ones are identical there.
                for (std::size_t i = c.i1; i < c.i2; ++i) add_line(out, ' ', a[i]);
                continue;
            }
            for (std::size_t i = c.i1; i < c.i2; ++i) add_line(out, '-', a[i]);
            for (std::size_t j = c.j1; j < c.j2; ++j) add_line(out, '+', b[j]);
        }
    }
    return out;
}

}  // namespace lingwell::output
