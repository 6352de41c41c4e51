/*
 * Checks the registry that maps type names to creating functions. Constructing a TypeRecord from a
 * name and a function registers it as a side effect, and findType looks the name up in the shared
 * instance. Since that instance is global, the fixture destroys it before and after each test.
 */
#include <gtest/gtest.h>

#include "base/Object.h"
#include "base/ObjectFactory.h"

using ax::ObjectFactory;

namespace {

// The tests only compare this function's address and do not call it, so it need not create an
// object.
ax::Object* createLayout()
{
    return nullptr;
}

ax::Object* createOtherLayout()
{
    return nullptr;
}

class ObjectFactoryTest : public testing::Test {
protected:
    // Starts from an empty registry, whatever was registered earlier in the process.
    void SetUp() override { ObjectFactory::destroyInstance(); }
    void TearDown() override { ObjectFactory::destroyInstance(); }
};

}

TEST_F(ObjectFactoryTest, TypeRecordRegistersItselfWithAnEmptySecondFunction)
{
    const ObjectFactory::TypeRecord record("Layout", &createLayout);
    const ObjectFactory::TypeRecord* found = ObjectFactory::getInstance()->findType("Layout");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name, "Layout");
    EXPECT_EQ(found->fun, &createLayout);
    EXPECT_FALSE(found->func);
    // The registry keeps a record of its own, so the local one may go out of scope without taking
    // the entry along.
    EXPECT_NE(found, &record);
    EXPECT_EQ(ObjectFactory::getInstance()->findType("ListView"), nullptr);
}

// Two different functions under one name show which registration was kept.
TEST_F(ObjectFactoryTest, SecondRegistrationOfANameKeepsTheFirstFunction)
{
    const ObjectFactory::TypeRecord first("Layout", &createLayout);
    const ObjectFactory::TypeRecord second("Layout", &createOtherLayout);
    EXPECT_EQ(ObjectFactory::getInstance()->findType("Layout")->fun, &createLayout);
}

TEST_F(ObjectFactoryTest, CopiesCarryAllFieldsWithoutRegisteringAgain)
{
    const ObjectFactory::TypeRecord record("ScrollView", &createLayout);
    // Empties the registry after the first record entered it. If copying registered again, the
    // lookup below would find the name.
    ObjectFactory::destroyInstance();
    const ObjectFactory::TypeRecord copy(record);
    EXPECT_EQ(copy.name, "ScrollView");
    EXPECT_EQ(copy.fun, &createLayout);
    EXPECT_EQ(ObjectFactory::getInstance()->findType("ScrollView"), nullptr);
}

TEST_F(ObjectFactoryTest, DestroyedRegistryComesBackEmpty)
{
    const ObjectFactory::TypeRecord layout("Layout", &createLayout);
    const ObjectFactory::TypeRecord list("ListView", &createLayout);
    ObjectFactory::destroyInstance();
    ObjectFactory* fresh = ObjectFactory::getInstance();
    EXPECT_EQ(fresh->findType("Layout"), nullptr);
    EXPECT_EQ(fresh->findType("ListView"), nullptr);
    // The new instance stays in place: asking again does not build another one.
    EXPECT_EQ(fresh, ObjectFactory::getInstance());
}
