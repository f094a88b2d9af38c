// The project scan and the wrapped-strings probe: read, parse and visit each source file; the
// project scan spreads its files over worker threads and merges them back in discovery order.
#include <algorithm>
#include <cstdio>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "app/i18n.hpp"
#include "scanner/data_flow.hpp"
#include "scanner/data_flow_facts.hpp"
#include "scanner/gettext_calls.hpp"
#include "scanner/scanner.hpp"
#include "text/format.hpp"
#include "text/utf8.hpp"

namespace lingwell::scanner {

namespace fs = std::filesystem;

namespace {

fs::path base_folder(const fs::path& root, bool single_file_mode) {
    return single_file_mode ? root.parent_path() : root;
}

// One file's scan and the facts of its value flow (none in wrapped-only mode, which records no
// finding the flow could rate).
struct ScannedFile {
    FileScanResult file;
    FileFlowFactsPtr flow;
};

ScannedFile scan_text(std::string text, std::string rel, bool wrapped_only, pyast::ParseMemory* memory) {
    pyast::Module module = pyast::parse_module(text, memory);
    pyast::Node& root = module.root();
    // The parser links each node to its parent already; the links are set here only for a
    // tree that lacks them.
    bool linked = true;
    root.for_each_child([&](const pyast::Node& child) { linked = linked && child.parent == &root; });
    if (!linked) set_parent_links(root);
    const BindingNodes bindings = gather_binding_nodes(root);
    StringScanner scanner(std::move(rel), detect_gettext_call_names(bindings), std::move(text), wrapped_only);
    std::optional<FlowCollector> flow;
    if (!wrapped_only) {
        flow.emplace(scanner.rel_file, scanner.translation_call_names);
        scanner.flow = &*flow;
    }
    scanner.visit(module.root());
    ScannedFile out{FileScanResult{std::move(scanner.source_text), std::move(scanner.findings)}, nullptr};
    if (flow) {
        out.flow = flow->finish();
        hash_literal_texts(*out.flow, out.file.findings);
    }
    return out;
}

ScannedFile scan_file(const fs::path& path, std::string rel, bool wrapped_only, pyast::ParseMemory* memory = nullptr) {
    return scan_text(read_source_text(path), std::move(rel), wrapped_only, memory);
}

}  // namespace

FileScanResult scan_python_file(const fs::path& path, const fs::path& base, bool wrapped_only, PathRules rules) {
    ScannedFile scanned = scan_file(path, relative_to_base(path, base, rules), wrapped_only);
    if (scanned.flow) {
        ProjectFlow flow;
        flow.add(*scanned.flow, 0, scanned.file.findings);
        flow.apply(scanned.file.findings);
    }
    return std::move(scanned.file);
}

namespace {

// What became of one file; the merge reads them in discovery order.
struct Outcome {
    enum class State : std::uint8_t { Pending, Scanned, Skipped, Failed };
    State state = State::Pending;
    FileScanResult file;
    FileFlowFactsPtr flow;
    std::exception_ptr failure;
    std::string skip_reason;  // empty for a file passed over without a word (a syntax error)
};

Outcome skipped(std::string reason) {
    Outcome out;
    out.state = Outcome::State::Skipped;
    out.skip_reason = std::move(reason);
    return out;
}

Outcome failed(std::exception_ptr failure) {
    Outcome out;
    out.state = Outcome::State::Failed;
    out.failure = std::move(failure);
    return out;
}

// Out of memory says which file asked for it: "std::bad_alloc" alone leaves the user nothing
// to act on.
std::exception_ptr out_of_memory(const std::string& rel) {
    return std::make_exception_ptr(Error(text::format_named(
        _("{file}: there is not enough memory to scan this file."), {{"file", shown_path_text(rel)}})));
}

// In a folder scan a file that cannot be read as Python text is left out (the generated copy
// takes it unchanged) and named once the scan is over; a single file that cannot be read so
// fails the scan, since nothing else is there to work on.
Outcome scan_one(const fs::path& path, const std::string& rel, bool wrapped_only, bool folder_mode,
                 pyast::ParseMemory& memory) {
    if (!text::is_valid_utf8(rel)) {
        if (folder_mode) return skipped(_("its name is not valid UTF-8, so it cannot be stored in the review cache"));
        return failed(std::make_exception_ptr(Error(text::format_named(
            _("{file}: the name is not valid UTF-8, so it cannot be stored in the review cache."),
            {{"file", shown_path_text(rel)}}))));
    }
    std::string text;
    try {
        text = read_source_text(path);
    } catch (const UndecodableSource& e) {
        if (folder_mode) {
            char byte[8];
            std::snprintf(byte, sizeof byte, "0x%02x", e.byte);
            return skipped(text::format_named(
                _("not valid UTF-8 (byte {byte} at position {position}); convert it to UTF-8 to scan it"),
                {{"byte", byte}, {"position", std::to_string(e.position)}}));
        }
        return failed(std::current_exception());
    } catch (const std::bad_alloc&) {
        return failed(out_of_memory(rel));
    } catch (...) {
        // The reader's own message already names the file.
        return failed(std::current_exception());
    }
    Outcome out;
    try {
        ScannedFile scanned = scan_text(std::move(text), rel, wrapped_only, &memory);
        out.file = std::move(scanned.file);
        out.flow = std::move(scanned.flow);
        out.state = Outcome::State::Scanned;
    } catch (const pyast::SyntaxError&) {
        out.state = Outcome::State::Skipped;
    } catch (const pyast::ValueError&) {
        // A NUL byte: newer Pythons report it as a syntax error, and so the file is passed over.
        if (folder_mode) return skipped(_("it holds a NUL byte, so it is no Python source text"));
        out.state = Outcome::State::Skipped;
    } catch (const std::bad_alloc&) {
        return failed(out_of_memory(rel));
    } catch (const std::exception& e) {
        return failed(std::make_exception_ptr(Error(rel + ": " + e.what())));
    }
    return out;
}

// The scan's workers, once out of files, stay for the work the end of the scan shares out
// (resolving and rating the value flow's files), so no threads are started again for it.
class Crew {
public:
    // A worker with no more files: takes part in each run until close().
    void serve() {
        std::unique_lock lock(mutex_);
        ++serving_;
        arrived_.notify_all();
        std::uint64_t seen = 0;
        for (;;) {
            wake_.wait(lock, [&] { return closed_ || (job_ && generation_ != seen); });
            if (closed_) return;
            seen = generation_;
            Job* job = job_;
            ++active_;
            lock.unlock();
            job->work();
            lock.lock();
            if (--active_ == 0) idle_.notify_all();
        }
    }
    // Waits until `workers` workers serve.
    void wait_for(unsigned workers) {
        std::unique_lock lock(mutex_);
        arrived_.wait(lock, [&] { return serving_ >= workers; });
    }
    // Runs `task(i)` for each i below `count` on the calling thread and every serving worker;
    // the first failure of a task is raised once all have stopped. Each thread that joins in
    // first runs `own` (if given), the work that belongs to the thread itself.
    void run(std::size_t count, const std::function<void(std::size_t)>& task,
             const std::function<void()>* own = nullptr) {
        Job job(task, count, own);
        {
            std::lock_guard lock(mutex_);
            job_ = &job;
            ++generation_;
        }
        wake_.notify_all();
        job.work();
        {
            std::unique_lock lock(mutex_);
            job_ = nullptr;
            idle_.wait(lock, [&] { return active_ == 0; });
        }
        if (job.failure) std::rethrow_exception(job.failure);
    }
    void close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        wake_.notify_all();
    }

private:
    struct Job {
        Job(const std::function<void(std::size_t)>& t, std::size_t n, const std::function<void()>* o)
            : task(t), count(n), own(o) {}
        const std::function<void(std::size_t)>& task;
        std::size_t count;
        const std::function<void()>* own;
        std::atomic<std::size_t> next{0};
        std::mutex failed;
        std::exception_ptr failure;
        void work() {
            try {
                if (own) (*own)();
                for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) task(i);
            } catch (...) {
                next.store(count, std::memory_order_relaxed);
                std::lock_guard lock(failed);
                if (!failure) failure = std::current_exception();
            }
        }
    };
    std::mutex mutex_;
    std::condition_variable wake_, idle_, arrived_;
    Job* job_ = nullptr;
    std::uint64_t generation_ = 0;
    unsigned serving_ = 0;
    unsigned active_ = 0;
    bool closed_ = false;
};

// Moves finished files into the result in discovery order while the scan goes on, so each
// file's records leave their worker's memory soon after they were made and that memory serves
// the worker's next file: merging only at the end would hold every record twice.
class OrderedMerge {
public:
    OrderedMerge(std::vector<Outcome>& outcomes, const std::vector<std::string>& rels, ProjectScanResult& result,
                 bool follow_values, unsigned workers)
        : outcomes_(outcomes),
          rels_(rels),
          ready_(outcomes.size()),
          makers_(follow_values && workers > 1 ? outcomes.size() : 0),
          finding_counts_(follow_values ? outcomes.size() : 0),
          result_(result),
          follow_values_(follow_values),
          keep_facts_(follow_values && workers > 1) {
        if (keep_facts_) kept_facts_.reserve(outcomes.size());
        result_.files.reserve(outcomes_.size());
    }

    // Room for the records of `source_bytes` of sources before the first is merged, so that the
    // list seldom grows (growing holds every record twice for a moment): sources hold about one
    // candidate per 300 bytes, lists of interface texts one per 100. Pages never written are
    // never resident; where even the room cannot be had, the list grows as it must.
    void reserve(std::uintmax_t source_bytes) noexcept {
        if (follow_values_) flow_->reserve(source_bytes);
        try {
            result_.findings.reserve(static_cast<std::size_t>(
                std::min<std::uintmax_t>(source_bytes / 128 + 64, std::uintmax_t{1} << 22)));
        } catch (const std::bad_alloc&) {
        }
    }

    // Called by the worker that filled outcome `i`. The merge runs in two stages, each taken
    // by whoever finds it free and each going through the finished files in discovery order at
    // its own pace: the value flow takes in their facts, the records' stage moves their records
    // into the result, so one worker can move records while another adds facts. A file
    // finished while another worker holds a stage waits there for the next call, or for
    // finish(). False once merging failed (out of memory): the scan is over.
    bool offer(std::size_t i) {
        if (!makers_.empty()) makers_[i] = std::this_thread::get_id();
        if (follow_values_) finding_counts_[i] = outcomes_[i].file.findings.size();
        ready_[i].store(true, std::memory_order_release);
        if (follow_values_ && flow_mutex_.try_lock()) {
            std::lock_guard lock(flow_mutex_, std::adopt_lock);
            add_flows();
        }
        if (!mutex_.try_lock()) return !flow_failed_.load(std::memory_order_relaxed);
        std::lock_guard lock(mutex_, std::adopt_lock);
        drain();
        return !failure_ && !flow_failed_.load(std::memory_order_relaxed);
    }

    // After every worker has stopped scanning: merges what is left, then raises the failure or
    // the cancellation that decides the outcome (the first file in discovery order that failed
    // or was never reached). The value flow's end is shared out among `crew` and the calling
    // thread (no crew: all on the calling thread), and the facts kept to the end are freed by
    // the threads that made them as the first share-out begins. The crew is closed once the
    // flow is resolved.
    void finish(Crew* crew) {
        std::scoped_lock lock(flow_mutex_, mutex_);
        if (follow_values_) add_flows();
        drain();
        // The stages went on each by itself: the failure of the earlier file decides.
        if (flow_failure_ && (!failure_ || flow_failure_at_ < front_)) std::rethrow_exception(flow_failure_);
        if (failure_) std::rethrow_exception(failure_);
        const std::size_t reached = follow_values_ ? std::min(front_, flow_front_) : front_;
        if (reached == outcomes_.size()) {
            // Every file is in: the value flow is resolved over the whole project.
            const std::function<void()> free_own = [this] { free_facts_of(std::this_thread::get_id()); };
            bool first = true;
            ProjectFlow::ShareOut share;
            if (crew)
                share = [crew, &free_own, &first](std::size_t count, const std::function<void(std::size_t)>& task) {
                    crew->run(count, task, first ? &free_own : nullptr);
                    first = false;
                };
            flow_->apply(result_.findings, share);
            // The crew's workers end while this thread frees the flow, and the facts of any
            // thread that was not there to free them.
            if (crew) crew->close();
            flow_.reset();
            kept_facts_ = std::vector<Kept>();
            return;
        }
        Outcome& o = outcomes_[reached];
        if (o.state == Outcome::State::Failed) std::rethrow_exception(o.failure);
        throw Cancelled();
    }

private:
    // The flow's stage (under flow_mutex_): each finished file's facts join the project's
    // flow in discovery order, its findings to begin where the files before it leave off.
    // The stage reads of an outcome only its state and its facts, which the records' stage
    // leaves alone, and the count of its findings (taken as it was offered), so the two stages
    // need not wait for each other. The file's worker hashed the findings' texts the flow
    // needs; the findings themselves may be in the result by now.
    void add_flows() {
        if (flow_failure_) return;
        std::size_t i = flow_front_;
        try {
            for (; i < outcomes_.size() && ready_[i].load(std::memory_order_acquire); ++i) {
                Outcome& o = outcomes_[i];
                if (o.state == Outcome::State::Failed) return;  // the merge stops there too
                if (o.state == Outcome::State::Scanned) {
                    if (o.flow) {
                        flow_->add(*o.flow, flow_findings_, {});
                        done_with(i, std::move(o.flow));
                    }
                    flow_findings_ += finding_counts_[i];
                }
                flow_front_ = i + 1;
            }
        } catch (const std::bad_alloc&) {
            flow_failure_ = out_of_memory(rels_[i]);
            flow_failure_at_ = i;
            flow_failed_.store(true, std::memory_order_relaxed);
        } catch (...) {
            flow_failure_ = std::current_exception();
            flow_failure_at_ = i;
            flow_failed_.store(true, std::memory_order_relaxed);
        }
    }

    // The records' stage (under mutex_): moves the finished files into the result.
    void drain() {
        if (failure_) return;
        try {
            while (front_ < outcomes_.size() && ready_[front_].load(std::memory_order_acquire)) {
                Outcome& o = outcomes_[front_];
                if (o.state == Outcome::State::Failed) return;
                if (o.state == Outcome::State::Skipped && !o.skip_reason.empty())
                    result_.skipped.push_back({shown_path_text(rels_[front_]), std::move(o.skip_reason)});
                if (o.state == Outcome::State::Scanned) {
                    result_.files.insert_or_assign(rels_[front_], std::move(o.file.source_text));
                    for (StringFinding& f : o.file.findings) {
                        f.id = next_id_++;
                        result_.findings.push_back(std::move(f));
                    }
                }
                // Its state and facts are the flow's.
                o.file = FileScanResult{};
                if (!follow_values_) o.flow.reset();
                ++front_;
            }
        } catch (const std::bad_alloc&) {
            failure_ = out_of_memory(rels_[front_]);
        } catch (...) {
            failure_ = std::current_exception();
        }
    }

    // A file's flow facts, once merged, are freed at once on one worker; with several, they are
    // kept until every worker has stopped: freed while the others allocate, they would make the
    // allocator give back and take again their memory over and over. Each is freed in the end
    // by the thread that made it, into that thread's own part of the allocator.
    void done_with(std::size_t i, FileFlowFactsPtr facts) {
        if (!keep_facts_) return;  // freed here
        kept_facts_.push_back(Kept{makers_[i], std::move(facts)});
    }
    // Frees the kept facts that `maker` made; threads may do so at the same time, each for
    // itself.
    void free_facts_of(std::thread::id maker) noexcept {
        for (Kept& kept : kept_facts_)
            if (kept.maker == maker) kept.facts.reset();
    }

    std::vector<Outcome>& outcomes_;
    const std::vector<std::string>& rels_;
    std::vector<std::atomic<bool>> ready_;  // outcome i is filled in (its worker is done with it)
    std::vector<std::thread::id> makers_;   // the worker that filled outcome i (only to keep facts)
    std::vector<std::size_t> finding_counts_;  // outcome i's findings, for the flow
    ProjectScanResult& result_;
    std::mutex mutex_;
    std::size_t front_ = 0;
    std::int64_t next_id_ = 1;
    std::exception_ptr failure_;
    bool follow_values_;
    bool keep_facts_;  // several workers: merged facts are kept to the end
    // The flow's stage: its own lock, the first file it has not taken, and the findings of
    // the files it has taken.
    std::mutex flow_mutex_;
    std::size_t flow_front_ = 0;
    std::size_t flow_findings_ = 0;
    std::exception_ptr flow_failure_;
    std::size_t flow_failure_at_ = 0;
    std::atomic<bool> flow_failed_{false};
    std::optional<ProjectFlow> flow_{std::in_place};  // the merged files' value flow, in discovery order
    struct Kept {
        std::thread::id maker;
        FileFlowFactsPtr facts;
    };
    std::vector<Kept> kept_facts_;  // merged facts kept to the end
};

}  // namespace

// A one-time barrier: every worker waits until all have arrived (or dropped out), and the last
// to arrive runs `done` first. Written with a mutex and a condition variable because
// libstdc++ 12's std::barrier, where it has no futex to wait on (mingw-w64), can miss a
// wake-up and leave a worker waiting for ever.
namespace {

class OnceBarrier {
public:
    OnceBarrier(std::ptrdiff_t count, std::function<void()> done) : pending_(count), done_(std::move(done)) {}
    void arrive_and_wait() {
        std::unique_lock lock(mutex_);
        if (arrive()) return;
        released_.wait(lock, [this] { return pending_ == 0; });
    }
    void arrive_and_drop() {
        std::lock_guard lock(mutex_);
        arrive();
    }

private:
    // Counts one arrival under the lock; the last one completes the phase.
    bool arrive() {
        if (--pending_ != 0) return false;
        done_();
        released_.notify_all();
        return true;
    }
    std::mutex mutex_;
    std::condition_variable released_;
    std::ptrdiff_t pending_;
    std::function<void()> done_;
};

// Closes the crew however the scan ends, so its workers can be joined.
struct CrewCloser {
    Crew& crew;
    ~CrewCloser() { crew.close(); }
};

}  // namespace

ProjectScanResult scan_project_with_threads(unsigned threads, const fs::path& root, bool single_file_mode,
                                            bool wrapped_only, PathRules rules, CancelFlag cancel,
                                            bool follow_values) {
    const fs::path base = base_folder(root, single_file_mode);
    const std::vector<fs::path> paths = iter_python_files(root, single_file_mode, rules);
    std::vector<std::string> rels(paths.size());  // made by the workers, before any is scanned

    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, std::max<std::size_t>(paths.size(), 1)));

    ProjectScanResult result;
    // Workers take files in discovery order; a file's tree lives only while its worker holds
    // it, and a failure stops the taking of files after it (an earlier one may still fail).
    std::vector<Outcome> outcomes(paths.size());
    OrderedMerge merge(outcomes, rels, result, follow_values, threads);
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> stop_at{paths.size()};
    // The workers first name and measure the sources between them (the sizes for the merge's
    // room); where a name cannot be made (out of memory), no file is scanned and the scan fails.
    std::vector<std::uintmax_t> sizes(paths.size(), 0);
    std::mutex naming_mutex;
    std::exception_ptr naming_failure;
    auto measure = [&](unsigned worker) {
        for (std::size_t i = worker; i < paths.size(); i += threads) {
            try {
                rels[i] = relative_to_base(paths[i], base, rules);
            } catch (...) {
                const std::lock_guard lock(naming_mutex);
                if (!naming_failure) naming_failure = std::current_exception();
            }
            std::error_code ec;
            const std::uintmax_t size = fs::file_size(paths[i], ec);
            if (!ec) sizes[i] = size;  // a file that cannot be measured: reading it decides
        }
    };
    OnceBarrier measured(static_cast<std::ptrdiff_t>(threads), [&]() {
        if (naming_failure) {
            stop_at.store(0, std::memory_order_relaxed);
            return;
        }
        std::uintmax_t bytes = 0;
        for (std::uintmax_t size : sizes) bytes += size;
        merge.reserve(bytes);
    });
    // The workers' trees, one file after another; given back by the first worker out of files.
    pyast::ParseMemory memory;
    auto work = [&](unsigned worker) {
        measure(worker);
        measured.arrive_and_wait();
        for (;;) {
            if (cancel_requested(cancel)) return;
            const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= stop_at.load(std::memory_order_relaxed)) {
                memory.stop_keeping();
                return;
            }
            Outcome& out = outcomes[i];
            try {
                out = scan_one(paths[i], rels[i], wrapped_only, !single_file_mode, memory);
            } catch (const std::bad_alloc&) {
                out = failed(out_of_memory(rels[i]));
            } catch (...) {
                out.state = Outcome::State::Failed;
                out.failure = std::current_exception();
            }
            if (out.state == Outcome::State::Failed) {
                std::size_t seen = stop_at.load(std::memory_order_relaxed);
                while (i < seen && !stop_at.compare_exchange_weak(seen, i, std::memory_order_relaxed)) {
                }
            }
            if (!merge.offer(i)) {
                stop_at.store(0, std::memory_order_relaxed);
                return;
            }
        }
    };
    Crew crew;
    {
        std::vector<std::jthread> pool;
        pool.reserve(threads - 1);
        unsigned started = 1;
        try {
            for (; started < threads; ++started)
                pool.emplace_back([&work, &crew, started] {
                    work(started);
                    crew.serve();
                });
        } catch (const std::system_error&) {
            // No more threads to be had: the workers there are share the files.
            for (unsigned t = started; t < threads; ++t) {
                measure(t);
                measured.arrive_and_drop();
            }
        }
        const CrewCloser closer{crew};
        work(0);
        crew.wait_for(started - 1);
        if (naming_failure) std::rethrow_exception(naming_failure);
        merge.finish(started > 1 ? &crew : nullptr);
    }
    return result;
}

ProjectScanResult scan_project(const fs::path& root, bool single_file_mode, bool wrapped_only, PathRules rules,
                               CancelFlag cancel) {
    return scan_project_with_threads(0, root, single_file_mode, wrapped_only, rules, cancel);
}

bool source_has_wrapped_gettext(const fs::path& path, bool single_file_mode, PathRules rules) {
    const fs::path base = base_folder(path, single_file_mode);
    pyast::ParseMemory memory;
    for (const fs::path& file : iter_python_files(path, single_file_mode, rules)) {
        try {
            if (!scan_file(file, relative_to_base(file, base, rules), true, &memory).file.findings.empty()) return true;
        } catch (const std::exception&) {
            // Any file that cannot be read, decoded or parsed is passed over.
        }
    }
    return false;
}

}  // namespace lingwell::scanner
