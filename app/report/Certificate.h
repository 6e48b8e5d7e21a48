#pragma once

// A certificate of sanitization a person can sign, rendered as PDF from a
// job report (Qt's PDF writer): who erased, on which machine, which media,
// with which method and verification, what came of it, when, and lines for
// the signatures of who performed and who verified the erasure. The report
// file's SHA-256 ties the paper to its JSON.

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace quenlo::report {

// Writes the certificate of `report` (read from `reportFile`) to `pdf`;
// the error in words on failure. Starts Qt's GUI services when this
// process has none yet (without a screen on Linux).
bool WriteCertificate(const nlohmann::json& report, const std::filesystem::path& reportFile,
                      const std::filesystem::path& pdf, std::string& error);

// The platform plug-in a process without windows renders with: "offscreen"
// on Linux (no display needed), the system's own on Windows (empty).
const char* HeadlessPlatform();

}  // namespace quenlo::report
