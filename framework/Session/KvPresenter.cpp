/*
 * Keeps the process-wide presenter behind a mutex; callers receive their own shared_ptr, so a
 * replaced presenter survives calls still using it.
 */
#include "framework/Session/KvPresenter.h"

#include <mutex>

namespace framework {

namespace {
std::mutex g_mutex;
std::shared_ptr<IKvPresenter> g_presenter;
}  // namespace

void SetKvPresenter(std::shared_ptr<IKvPresenter> presenter)
{
    std::lock_guard lock(g_mutex);
    g_presenter = std::move(presenter);
}

std::shared_ptr<IKvPresenter> KvPresenter()
{
    std::lock_guard lock(g_mutex);
    return g_presenter;
}

}  // namespace framework
