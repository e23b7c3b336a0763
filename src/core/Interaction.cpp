/*
 * Supplies the default progress: it shows nothing, and its updates always let the task continue.
 */
#include "core/Interaction.h"

namespace {

class NoProgress final : public Progress
{
  public:
    bool update(qint64, qint64) override { return true; }
};

} // namespace

std::unique_ptr<Progress> Interaction::progress(const QString&, const QString&)
{
    return std::make_unique<NoProgress>();
}
