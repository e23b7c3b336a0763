#pragma once

#include <QString>

class AppContext;

// The designer's exchange of one format: the two format tables through modXML.
namespace FormatExchange {

// Writes the header of labelId and its items in ItemNo order to path.
bool ExportFormat(AppContext& ctx, const QString& labelId, const QString& path);

// Appends the formats of the file: headers first, then items.
bool ImportFormats(AppContext& ctx, const QString& path);

} // namespace FormatExchange
