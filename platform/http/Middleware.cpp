/*
 * Runs the middlewares by recursion: each gets a next that steps to the following one, and past
 * the end the final handler runs. A next points at state on Run's stack, so it must not be called
 * after Run returns.
 */
#include "platform/http/Middleware.h"

namespace platform::http {

namespace {
struct ChainState
{
    const std::vector<Middleware> &middlewares;
    const Handler &last;
    Request &req;
    Response &res;

    void Step(std::size_t index)
    {
        if (index == middlewares.size()) {
            last(req, res);
            return;
        }
        const Next next = [this, index] {
            Step(index + 1);
        };
        middlewares[index](req, res, next);
    }
};
} // namespace

void MiddlewareChain::Run(Request &req, Response &res, const Handler &last) const
{
    ChainState state {middlewares_, last, req, res};
    state.Step(0);
}

} // namespace platform::http
