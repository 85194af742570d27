#pragma once

#include <QString>

#include <functional>
#include <memory>

class FakeService;

namespace demo {

class DemoService;

// The demo world served over a fake service: its accounts sign in, its friends
// and groups answer, its friends reply and come and go. Each milestone is told
// to say as one line; "UNSERVED <method> <path>" names a request the world does
// not answer yet. With secondIsFriend the second account starts as the main
// account's friend, so it can be invited to a group. The service's handlers
// call into the world: destroy the world after the service.
class DemoWorldService final {
public:
    using Say = std::function<void(const QString &line)>;

    DemoWorldService(FakeService &service, bool secondIsFriend, Say sayLine);
    ~DemoWorldService();
    DemoWorldService(const DemoWorldService &) = delete;
    DemoWorldService &operator=(const DemoWorldService &) = delete;

    // Rings every account into the world's group call (World::groupCall), its host already in it,
    // a call the group had replaced; says "GROUP_CALL_STARTED <group id> <host id>".
    void startGroupCall();
    // Pushes the world's next system notice to every signed-in link of the signed-in user;
    // says "SYSTEM_NOTICE_PUSHED <id>", or "SYSTEM_NOTICE_NONE" when all went already.
    void pushSystemNotice();
    // Pushes a moments notice (a like) to the signed-in user's links; says "MOMENTS_NOTICE_PUSHED <unread>".
    void pushMomentsNotice();
    // Down: every link is cut as by a lost network and new ones are refused; up: taken again.
    // Says "SOCKETS_DOWN" or "SOCKETS_UP".
    void setSocketsUp(bool up);

private:
    std::unique_ptr<DemoService> _impl;
};

} // namespace demo
