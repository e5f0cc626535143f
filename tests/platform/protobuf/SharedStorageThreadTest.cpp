#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/protobuf/SharedStorage.h"

namespace ondrel::platform::protobuf {
namespace {

// A value that finds itself the last holder because another thread has just let
// go of the object writes it in place; that write must come after the other
// thread's reads. The flag below only says when to try: its relaxed accesses order
// nothing, so the one ordering there is comes from the storage itself, and
// ThreadSanitizer reports the write if the storage does not provide it.
TEST(SharedStorageThreadTest, WriteInPlaceAfterAnotherThreadLetGoComesAfterItsReads) {
    struct Fields {
        std::string text;
    };
    for (int round = 0; round < 20; ++round) {
        SharedStorage<Fields> kept;
        kept.writable().text = "written before the copy was handed over";
        const Fields* object = &*kept;
        auto handedOver = std::make_unique<SharedStorage<Fields>>(kept);
        std::atomic<bool> letGo = false;
        std::string seen;
        std::thread reader([&] {
            seen = (*handedOver)->text;
            handedOver.reset();
            letGo.store(true, std::memory_order_relaxed);
        });
        while (!letGo.load(std::memory_order_relaxed)) {
            std::this_thread::yield();
        }
        kept.writable().text = "written after";
        reader.join();
        EXPECT_EQ(&*kept, object) << "the last holder writes without a copy";
        EXPECT_EQ(seen, "written before the copy was handed over");
    }
}

}  // namespace
}  // namespace ondrel::platform::protobuf
