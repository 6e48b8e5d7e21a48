// Fills the free space of one mounted file system with a Wipe method, as a
// Free-space wipe does for one drive, then clears it again, and prints the
// bytes written to the temporary files and the time taken (fill + flush).
//
// Usage: quenlo_fill_bench MOUNT_POINT METHOD

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "freespace/FreeSpaceFill.h"
#include "wipe/WipeMethods.h"

namespace {

using namespace quenlo;

class Quiet final : public freespace::FillReports {
    void FillStarted(const freespace::FillFigures&) override {}
    bool FillProgress(const freespace::FillFigures&, std::int64_t) override { return true; }
    void FillLogLine(std::string_view, int) override {}
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s MOUNT_POINT METHOD\n", argv[0]);
        return 2;
    }
    const std::string map = std::string("E=") + argv[1];
    ::setenv("QUENLO_DRIVES", map.c_str(), 1);
    const wipe::WipeMethodInfo* method = wipe::FindWipeMethod(std::atoi(argv[2]));
    freespace::FreeSpaceFill fill;
    freespace::FillDrive drive = freespace::OpenFillDrive('E', fill.services());
    if (method == nullptr || !drive.folder) {
        std::fprintf(stderr, "no such method or drive\n");
        return 2;
    }
    fill.CleanTempFolder(drive);
    Quiet quiet;
    const auto start = std::chrono::steady_clock::now();
    const freespace::FillOutcome outcome = fill.Fill(drive, *method, quiet);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fill.CleanTempFolder(drive);
    std::printf("%lld %.3f\n", static_cast<long long>(outcome.bytesWritten), seconds);
    return 0;
}
