#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The file panels for project bundles, behind one seam so that tests answer them instead of a
// person. A bundle is a folder "<name>.vellumo" that the panels show and choose as one item.
namespace panels {

struct Request {
    bool save = false;     // a save panel; otherwise an open panel
    QString title;         // the panel's title
    QString proposedName;  // save: the name proposed in the name field
    QString extension;     // the bundle extension, without the dot
    bool multiple = false; // open: several bundles may be chosen
};

// The chosen paths in the panel's order; empty when the panel was not confirmed.
QStringList run(const Request& request);

using Handler = std::function<QStringList(const Request&)>;
// Replaces the panels with a handler; an empty one restores them. Returns the previous handler.
Handler setHandler(Handler handler);

} // namespace panels
