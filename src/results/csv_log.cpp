#include "results/csv_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "decode/utf8.h"
#include "diagnostics/diagnostic_log.h"
#include "results/timestamp.h"

namespace quorvel {

namespace {

constexpr std::string_view ROW_END = "\r\n";
constexpr std::string_view HEADER_ROW = "日時,読取データ,コード種別\r\n";
constexpr std::string_view FORMULA_PREFIXES = "=+-@\t\r";

std::string system_error_text() { return std::strerror(errno); }

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::string csv_field(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string neutralise_formula(std::string_view data) {
    if (!data.empty() && FORMULA_PREFIXES.find(data.front()) != std::string_view::npos)
        return "'" + std::string(data);
    return std::string(data);
}

std::filesystem::path CsvLog::file_for(TimePoint now) const {
    return directory_ / ("scan_log_" + format_local_time(now, "%Y%m%d") + ".csv");
}

CsvWriteResult CsvLog::save_to_csv(TimePoint now, std::string_view data,
                                   std::string_view label) const {
    CsvWriteResult result;
    result.file = file_for(now);
    try {
        std::error_code ec;
        const bool existed = std::filesystem::is_regular_file(result.file, ec);

        std::unique_ptr<std::FILE, FileCloser> file(std::fopen(result.file.c_str(), "ab"));
        if (!file) {
            result.error = system_error_text();
            diag("[CSV保存エラー] " + result.file.string() + ": " + result.error);
            return result;
        }

        std::string bytes;
        if (std::fseek(file.get(), 0, SEEK_END) == 0 && std::ftell(file.get()) == 0)
            bytes += UTF8_BYTE_ORDER_MARK;
        if (!existed) bytes += HEADER_ROW;
        bytes += csv_field(timestamp_text(now));
        bytes += ',';
        bytes += csv_field(neutralise_formula(data));
        bytes += ',';
        bytes += csv_field(label);
        bytes += ROW_END;

        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
        const bool flushed = std::fflush(file.get()) == 0;
        if (!written || !flushed) {
            result.error = system_error_text();
            diag("[CSV保存エラー] " + result.file.string() + ": " + result.error);
            return result;
        }
        if (std::fclose(file.release()) != 0) {
            result.error = system_error_text();
            diag("[CSV保存エラー] " + result.file.string() + ": " + result.error);
            return result;
        }
        result.ok = true;
        diag("[CSV保存] " + result.file.filename().string() + " に保存しました");
    } catch (const std::exception& e) {
        result.error = e.what();
        diag(std::string("[CSV保存エラー] ") + e.what());
    }
    return result;
}

}  // namespace quorvel
