// Exported functions under failing allocations: each answers a code and never lets an exception out.
#include "Fixture.h"

#include "VeskDb/VeskDbLayout.h"

#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

using namespace veskdb_test;

namespace {

// The allocation countdown of the calling thread: armed, the n-th operator new from now throws.
thread_local bool tArmed = false;
thread_local long tLeft = 0;
thread_local bool tFailed = false;

void Arm(long allocations)
{
    tLeft = allocations;
    tFailed = false;
    tArmed = true;
}

// Disarms; true when an allocation was made to fail.
bool Disarm()
{
    tArmed = false;
    return tFailed;
}

void* Allocate(std::size_t size)
{
    if (tArmed && tLeft-- <= 0) {
        tFailed = true;
        tArmed = false;  // one failure a run: what follows is the call's own recovery
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

// Runs `call` with the first, second, ... allocation failing until it runs through without
// one; every failed run must answer 4 or 8 and throw nothing, and the clean run must answer 0.
void ExpectCodesUnderFailingAllocations(const char* name, const std::function<int()>& call)
{
    for (long n = 0; n < 100000; ++n) {
        int rc = -1;
        bool threw = false;
        Arm(n);
        try {
            rc = call();
        } catch (...) {
            threw = true;
        }
        const bool failed = Disarm();
        ASSERT_FALSE(threw) << name << ": an exception left the call at allocation " << n;
        if (!failed) {
            EXPECT_EQ(rc, 0) << name;
            return;
        }
        ASSERT_TRUE(rc == 4 || rc == 8) << name << " answered " << rc << " at allocation " << n;
    }
    ADD_FAILURE() << name << " never ran through";
}

template <class T>
T& Append(SharedArray<SharedPtr<T>>& array)
{
    SharedPtr<T> holder(new T());
    array.Add(holder);
    return *array.GetAt(array.GetCount() - 1).Get();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

TEST_F(DbTest, NoAllocationFailureLeavesAnExportedFunction)
{
    const auto makeProfile = [](VeskDb::Profile& p, const std::string& name) {
        p.Name = name;
        Append(p.EngineerArray).Name = name + " engineer";
        auto& trend = Append(p.EnergyTrendArray);
        Append(trend.EnergyTrendLineArray).DataPoint = name + " L1";
    };
    int saved = 0;
    const std::vector<std::pair<const char*, std::function<int()>>> calls = {
        {"DbSaveProfile", [&] {
             VeskDb::Profile p;
             makeProfile(p, "saved");
             const int rc = VeskDb::DbSaveProfile(&p);
             if (rc == 0) saved = p.PK_Id;
             return rc;
         }},
        {"DbGetProfile by name", [] {
             VeskDb::Profile p;
             const std::string name = "saved";
             return VeskDb::DbGetProfile(&p, &name);
         }},
        {"DbBindProfile", [&] {
             VeskDb::Profile p;
             p.PK_Id = saved;
             return VeskDb::DbBindProfile(&p);
         }},
        {"DbGetEngineerList", [] {
             std::list<VeskDb::Engineer> list;
             return VeskDb::DbGetEngineerList(&list);
         }},
        {"DbGetVeTableList and DbBindVeTable", [] {
             std::list<VeskDb::VeTable> tables;
             int rc = VeskDb::DbGetVeTableList(&tables);
             for (auto& t : tables)
                 if (rc == 0) rc = VeskDb::DbBindVeTable(&t);
             return rc;
         }},
        {"DbGetPassword", [] { return VeskDb::DbGetPassword().empty() ? 8 : 0; }},
        {"DbShutdown and DbInit", [this] {
             VeskDb::DbShutdown(true);
             return VeskDb::DbInit(dir_.Path());
         }},
    };
    for (const auto& [name, call] : calls) ExpectCodesUnderFailingAllocations(name, call);

    // The library still works after all of that.
    std::list<VeskDb::Engineer> engineers;
    EXPECT_EQ(VeskDb::DbGetEngineerList(&engineers), 0);
    EXPECT_FALSE(engineers.empty());
}
