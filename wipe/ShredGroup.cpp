#include "wipe/ShredGroup.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "wipe/FilePasses.h"

namespace quenlo::wipe {
namespace {

// A file of the group whose passes run.
struct Member {
    std::size_t index;  // in the group
    std::unique_ptr<FileUnderPasses> passes;
    std::string whyStopped;  // a step of the caller's failed for it
};

// Tells the caller a file of the group is next (see GroupSteps); the
// reason, when that failed.
std::optional<std::string> TellNext(const GroupSteps& steps, std::size_t index, bool first) {
    try {
        if (steps.beforeFile) {
            steps.beforeFile(index, first);
        }
        return std::nullopt;
    } catch (...) {
        return steps.whyThrown ? steps.whyThrown() : "an unexpected error";
    }
}

// Names each file to the caller and opens every file of the group that its
// looks leave to the passes. A file whose naming fails is left alone.
std::vector<Member> OpenMembers(platform::Folder& folder, std::span<GroupedFile> group,
                                const ShredOptions& options, const GroupSteps& steps) {
    std::vector<Member> members;
    members.reserve(group.size());
    for (std::size_t index = 0; index < group.size(); ++index) {
        GroupedFile& file = group[index];
        if (auto why = TellNext(steps, index, true)) {
            file.report.failure = std::move(*why);
            continue;
        }
        platform::EntryIdentity identity;
        if (const auto decided = LookBeforePasses(folder, file.name, options, file.expected,
                                                  &file.report, file.namesToShred, identity)) {
            file.gone = *decided;
            continue;
        }
        Member member{index, nullptr, {}};
        try {
            member.passes = std::make_unique<FileUnderPasses>(folder, file.name, identity, options);
        } catch (...) {
            file.gone = ResultAfterPasses(folder, file.name, options, &file.report,
                                          std::current_exception());
            continue;
        }
        members.push_back(std::move(member));
    }
    return members;
}

bool StillWritten(const Member& member) {
    return member.passes->Overwritten() && member.whyStopped.empty();
}

// One pass over every member still written, each named first unless
// `named` (the first pass follows the naming at the opening); false when a
// cancel stopped it.
bool WritePassOverAll(std::vector<Member>& members, int pass, bool named,
                      const ShredOptions& options, const GroupSteps& steps) {
    for (Member& member : members) {
        if (!StillWritten(member)) {
            continue;
        }
        if (auto why = named ? std::nullopt : TellNext(steps, member.index, false)) {
            member.whyStopped = std::move(*why);
            continue;
        }
        member.passes->WritePass(pass, false);
        if (options.Cancelled()) {
            return false;
        }
    }
    return true;
}

// Makes the pass just written durable for every member: one flush of each
// volume the members lie on (a file of the folder may be another file
// system's, mounted there), or each file's own flush where a volume offers
// no such flush.
void FlushPass(std::vector<Member>& members) {
    std::vector<std::uint64_t> flushed;  // volumes one flush made durable
    for (Member& member : members) {
        if (!StillWritten(member)) {
            continue;
        }
        const std::uint64_t volume = member.passes->Identity().volume;
        if (std::find(flushed.begin(), flushed.end(), volume) != flushed.end()) {
            continue;
        }
        if (member.passes->FlushVolume()) {
            flushed.push_back(volume);
        } else {
            member.passes->FlushPass();
        }
    }
}

}  // namespace

std::size_t GroupEnd(std::span<const GroupedFile> files, std::size_t first) {
    std::size_t end = first;
    std::uint64_t bytes = 0;
    while (end < files.size() && end - first < kGroupFiles &&
           files[end].size <= kGroupedFileBytes && bytes + files[end].size <= kGroupBytes) {
        bytes += files[end].size;
        ++end;
    }
    return std::max(end, first + 1);
}

void ShredGroupIn(platform::Folder& folder, std::span<GroupedFile> group,
                  const ShredOptions& options, const GroupSteps& steps) {
    std::vector<Member> members = OpenMembers(folder, group, options, steps);
    if (!members.empty()) {
        const int passes = static_cast<int>(options.method->passes.size());
        const std::int32_t repetitions = members.front().passes->Repetitions();
        bool going = true;
        for (std::int32_t repetition = 0; repetition < repetitions && going; ++repetition) {
            for (Member& member : members) {
                member.passes->StartRepetition();
            }
            for (int pass = 1; pass <= passes && going; ++pass) {
                const bool named = repetition == 0 && pass == 1;
                going = WritePassOverAll(members, pass, named, options, steps);
                FlushPass(members);
            }
        }
    }
    for (Member& member : members) {
        GroupedFile& file = group[member.index];
        if (!member.whyStopped.empty()) {
            // Kept whole under its name, as a file whose overwrite failed.
            member.passes->Abandon(&file.report);
            file.report.failure = member.whyStopped;
            continue;
        }
        std::exception_ptr thrown;
        try {
            member.passes->Finish(&file.report, false);
        } catch (...) {
            thrown = std::current_exception();
        }
        file.gone = ResultAfterPasses(folder, file.name, options, &file.report, thrown);
    }
}

}  // namespace quenlo::wipe
