/*
 * Builds a signable certificate from the parsed report JSON and prints it through QPdfWriter to an
 * A4 PDF. WriteCertificate makes sure a Qt GUI application exists, because text layout and PDF
 * output need one. It then has CertificateHtml assemble a table of rows, with help from MediaText,
 * ResultText and FileSha256. Every text taken from the report goes through Html, so a name
 * containing '<' or '&' shows as written and does not become markup. A missing report key falls
 * back to empty text, a count of zero or an exit status of 1.
 */
#include "app/report/Certificate.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPdfWriter>
#include <QTextDocument>

#include <memory>

#include "freespace/WipeEstimate.h"
#include "platform/PathText.h"

namespace quenlo::report {
namespace {

namespace fs = std::filesystem;

QString Html(const std::string& text) {
    return QString::fromStdString(text).toHtmlEscaped();
}

QString Row(const QString& label, const QString& value) {
    return "<tr><td width=\"28%\"><b>" + label + "</b></td><td>" + value + "</td></tr>";
}

// Hashes the report file as it is on disk at this moment. When the file cannot be opened, '?'
// takes the digest's place and the certificate is still written.
QString FileSha256(const fs::path& file) {
    QFile in(QString::fromStdU16String(file.u16string()));
    if (!in.open(QIODevice::ReadOnly)) {
        return "?";
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&in);
    return QString::fromLatin1(hash.result().toHex());
}

QString MediaText(const nlohmann::json& report) {
    QString text;
    // Gives one paragraph per drive: name, file system and medium, then each caveat as a small
    // note. A report with no drives shows a dash instead.
    for (const nlohmann::json& drive : report.value("drives", nlohmann::json::array())) {
        text += Html(drive.value("name", "")) + " &mdash; " + Html(drive.value("fileSystem", "")) +
                ", " + Html(drive.value("medium", ""));
        for (const nlohmann::json& caveat : drive.value("caveats", nlohmann::json::array())) {
            text += "<br/><small>Note: " + Html(caveat.get<std::string>()) + "</small>";
        }
        text += "<br/>";
    }
    return text.isEmpty() ? "&mdash;" : text;
}

QString ResultText(const nlohmann::json& report) {
    const nlohmann::json totals = report.value("totals", nlohmann::json::object());
    const auto count = [&](const char* key) { return totals.value(key, std::int64_t{0}); };
    // Counts the entries that were not destroyed: kept plus refused plus failed. For example,
    // totals of 10 entries with 8 shredded, 1 kept and 1 failed give 2 left, so the verdict is
    // Incomplete.
    const std::int64_t left = count("kept") + count("refused") + count("failed");
    // Completed needs both nothing left and an exit status of 0. A report without exitStatus
    // counts as status 1, so it reads Incomplete even when no entries are left.
    QString text = left == 0 && report.value("exitStatus", 1) == 0
                       ? "<b>Completed.</b> Every entry was destroyed."
                       : "<b>Incomplete.</b> " + QString::number(left) +
                             " entries were not destroyed (see the report).";
    text += "<br/>Entries: " + QString::number(count("entries")) + "; shredded " +
            QString::number(count("shredded")) + ", kept " + QString::number(count("kept")) +
            ", refused " + QString::number(count("refused")) + ", failed " +
            QString::number(count("failed")) + ".<br/>Written: " +
            Html(freespace::SizeText(totals.value("bytesWritten", std::uint64_t{0}))) +
            ". Exit status: " + QString::number(report.value("exitStatus", 1)) + ".";
    return text;
}

QString CertificateHtml(const nlohmann::json& report, const fs::path& reportFile) {
    const nlohmann::json method = report.value("method", nlohmann::json::object());
    const nlohmann::json tool = report.value("tool", nlohmann::json::object());
    const std::string job = report.value("job", "");
    // Any other job name, including a missing one, is described as shredding of files and folders.
    const QString what = job == "wipe-free"     ? "Free-space wipe"
                         : job == "shred-trash" ? "Shredding of the Trash"
                                                : "Shredding of files and folders";
    QString html = "<h2 align=\"center\">Certificate of Data Sanitization</h2>";
    html += "<p align=\"center\">" + what + "</p><table width=\"100%\" cellpadding=\"4\">";
    html += Row("Performed by", Html(report.value("user", "")) +
                                    (report.value("elevated", false) ? " (with full rights)" : "") +
                                    ", started by the " + Html(report.value("startedBy", "user")));
    html += Row("Computer", Html(report.value("host", "")));
    html += Row("Media", MediaText(report));
    const int passes = method.value("passes", 0);
    html += Row("Method", Html(method.value("name", "")) + " (" + QString::number(passes) +
                              (passes == 1 ? " pass)" : " passes)"));
    // Only the value "read-back" is described as verified; any other value, or none at all, reads
    // None.
    html += Row("Verification", method.value("verification", "none") == "read-back"
                                    ? "Every file read back after its last pass"
                                    : "None");
    html += Row("Result", ResultText(report));
    html += Row("Started", Html(report.value("started", "")));
    html += Row("Ended", Html(report.value("ended", "")));
    html += Row("Tool", Html(tool.value("name", "")) + " " + Html(tool.value("version", "")));
    // Prints only the report's file name, with its SHA-256, so the printed page can be matched
    // against the JSON it came from.
    html += Row("Report", Html(platform::pathToNativeText(reportFile.filename())) +
                              "<br/><small>SHA-256 " + FileSha256(reportFile) + "</small>");
    html += "</table><br/><br/>";
    for (const char* role : {"Performed by", "Verified by"}) {
        html += "<p>" + QString(role) +
                ": name ______________________________ &nbsp; signature "
                "______________________ &nbsp; date ____________</p><br/>";
    }
    return html;
}

}  // namespace

bool WriteCertificate(const nlohmann::json& report, const fs::path& reportFile, const fs::path& pdf,
                      std::string& error) {
    // Declared before the writer and the document, so it is destroyed after them and Qt's GUI
    // services outlive all rendering.
    std::unique_ptr<QGuiApplication> application;
    if (QCoreApplication::instance() == nullptr) {
        // Forces the platform plug-in only when the user has set none and this platform offers a
        // headless one.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && *HeadlessPlatform() != '\0') {
            qputenv("QT_QPA_PLATFORM", HeadlessPlatform());
        }
        // These are static because QGuiApplication keeps references to argc and argv, which must
        // stay valid for as long as it lives.
        static int argc = 1;
        static char name[] = "quenlo-cli";
        static char* argv[] = {name, nullptr};
        application = std::make_unique<QGuiApplication>(argc, argv);
    }
    const QString file = QString::fromStdU16String(pdf.u16string());
    QPdfWriter writer(file);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    writer.setTitle("Certificate of Data Sanitization");
    writer.setCreator("Quenlo");
    QTextDocument document;
    // No ligatures: a reader (or a search) finds "Certificate" as written.
    QFont font = document.defaultFont();
    font.setStyleStrategy(QFont::PreferNoShaping);
    document.setDefaultFont(font);
    document.setHtml(CertificateHtml(report, reportFile));
    document.print(&writer);
    // document.print reports no error, so a missing or empty output file is the only sign that
    // writing failed.
    if (!QFile::exists(file) || QFile(file).size() == 0) {
        error = "cannot write " + platform::pathToNativeText(pdf);
        return false;
    }
    return true;
}

}  // namespace quenlo::report
