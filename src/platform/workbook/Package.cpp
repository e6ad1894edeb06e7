/*
 * Unpacks a zip archive held in memory into a list of named parts, and packs such a list back into
 * a zip archive in memory, both through libzip. Reading stops at the first damaged, unreadable or
 * oversized entry and reports why through error. Writing compresses every part with deflate and
 * returns empty bytes when it fails.
 */
#include "platform/workbook/Package.h"

#include <zip.h>

namespace vmc::xlsx {
namespace {

QString ZipErrorText(zip_error_t* e) { return QString::fromLocal8Bit(zip_error_strerror(e)); }

} // namespace

bool ReadPackage(const QByteArray& bytes, Parts* parts, QString* error) {
    parts->clear();
    zip_error_t ze;
    zip_error_init(&ze);
    // The source reads the bytes in place without owning them, so bytes must stay alive until the
    // archive is discarded below.
    zip_source_t* src = zip_source_buffer_create(bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0, &ze);
    if (!src) {
        *error = ZipErrorText(&ze);
        zip_error_fini(&ze);
        return false;
    }
    // When the open fails, the archive has not taken the source, so the source is freed here; on
    // success za owns it.
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &ze);
    if (!za) {
        *error = QStringLiteral("not a workbook (%1)").arg(ZipErrorText(&ze));
        zip_source_free(src);
        zip_error_fini(&ze);
        return false;
    }
    zip_error_fini(&ze);
    bool ok = true;
    std::size_t total = 0;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n && ok; ++i) {
        zip_stat_t st;
        if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
            *error = QStringLiteral("damaged workbook");
            ok = false;
            break;
        }
        std::string name = st.name;
        // Directory entries, whose names end in "/", carry no data and are skipped.
        if (name.empty() || name.back() == '/')
            continue;
        zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
        if (!f) {
            *error = QStringLiteral("%1: %2").arg(QString::fromStdString(name), QString::fromLocal8Bit(zip_strerror(za)));
            ok = false;
            break;
        }
        std::string data;
        char buf[65536];
        for (;;) {
            const zip_int64_t got = zip_fread(f, buf, sizeof buf);
            if (got < 0) {
                *error = QStringLiteral("%1: %2").arg(QString::fromStdString(name),
                                                      QString::fromLocal8Bit(zip_file_strerror(f)));
                ok = false;
                break;
            }
            if (got == 0)
                break;
            data.append(buf, static_cast<std::size_t>(got));
            // Limits are checked after each chunk, so reading stops within one buffer of a limit
            // instead of inflating the whole entry first. total holds only the sizes of earlier
            // parts.
            if (data.size() > kMaxPartSize || total + data.size() > kMaxPackageSize) {
                *error = QStringLiteral("%1 is too large for a workbook").arg(QString::fromStdString(name));
                ok = false;
                break;
            }
        }
        zip_fclose(f);
        total += data.size();
        // A part that failed partway is not added, though the parts before it stay in parts.
        if (ok)
            parts->emplace_back(std::move(name), std::move(data));
    }
    // Discarding closes the archive without writing anything back.
    zip_discard(za);
    return ok;
}

QByteArray WritePackage(const Parts& parts, QString* error) {
    zip_error_t ze;
    zip_error_init(&ze);
    // An empty buffer source that receives the archive's bytes when the archive is closed.
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &ze);
    if (!src) {
        *error = ZipErrorText(&ze);
        zip_error_fini(&ze);
        return {};
    }
    // The extra reference keeps src alive after zip_close releases the archive's hold, so the
    // packed bytes can be read from it afterwards.
    zip_source_keep(src);
    zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &ze);
    if (!za) {
        *error = ZipErrorText(&ze);
        zip_source_free(src);
        zip_source_free(src);
        zip_error_fini(&ze);
        return {};
    }
    zip_error_fini(&ze);
    for (const auto& [name, data] : parts) {
        // The part's bytes stay where they are until the archive is closed below.
        zip_source_t* s = zip_source_buffer(za, data.data(), data.size(), 0);
        const zip_int64_t idx = s ? zip_file_add(za, name.c_str(), s, ZIP_FL_ENC_UTF_8) : -1;
        if (idx < 0) {
            *error = QString::fromLocal8Bit(zip_strerror(za));
            if (s)
                zip_source_free(s);
            zip_discard(za);
            zip_source_free(src);
            return {};
        }
        // Every part is stored with deflate at level 6.
        zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 6);
    }
    // Closing writes the archive into src; this is when the parts' bytes are read.
    if (zip_close(za) != 0) {
        *error = QString::fromLocal8Bit(zip_strerror(za));
        zip_discard(za);
        zip_source_free(src);
        return {};
    }
    QByteArray out;
    // The finished archive is read back by seeking to the end for its size, then copying it in one
    // read from the start.
    if (zip_source_open(src) == 0) {
        zip_source_seek(src, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(src);
        zip_source_seek(src, 0, SEEK_SET);
        if (size > 0) {
            out.resize(static_cast<qsizetype>(size));
            const zip_int64_t got = zip_source_read(src, out.data(), static_cast<zip_uint64_t>(size));
            // A short read leaves out empty, which reports the failure below.
            if (got != size)
                out.clear();
        }
        zip_source_close(src);
    }
    // Drops the reference taken by zip_source_keep.
    zip_source_free(src);
    if (out.isEmpty())
        *error = QStringLiteral("the workbook could not be packed");
    return out;
}

} // namespace vmc::xlsx
