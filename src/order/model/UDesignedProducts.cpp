#include "UDesignedProducts.h"

#include "UKioskHook.h"
#include "ULabAlbumContracts.h"

#include <mutex>

KIOSK_ENUM_DEFINE(TTemplateType, QStringLiteral("TTemplateType"), QString(), QStringLiteral("None"),
                  QStringLiteral("ClassicTemplate"), QStringLiteral("MonthCalendar"), QStringLiteral("DesignerPrint"))

// The descriptions of TTemplateProduct and TAlbumProduct (their stored
// properties, and the loader's factory) are in UTemplateProduct.cpp and
// UAlbumProduct.cpp, beside the classes that implement them: an order file
// names the products "TTemplateProduct" and "TAlbumProduct" whatever class
// implements them.

namespace {

// The concrete products live above the order model; the program's assembly
// gives their factories, and the start-up check finds one it forgot before a
// customer makes a card or a book. Tests swap them while workers may create
// products, hence the lock.
std::mutex gFactorySync;

TKioskHook<std::unique_ptr<TTemplateProduct>(TPrintOrder*)>& templateFactory()
{
    static TKioskHook<std::unique_ptr<TTemplateProduct>(TPrintOrder*)> factory { "TTemplateProduct.Factory" };
    return factory;
}

TKioskHook<std::unique_ptr<TAlbumProduct>(TPrintOrder*)>& albumFactory()
{
    static TKioskHook<std::unique_ptr<TAlbumProduct>(TPrintOrder*)> factory { "TAlbumProduct.Factory" };
    return factory;
}

// A hook that lives in a function is listed once it is first reached: these
// are reached while the program's static objects are made, so that the
// start-up check sees them even before anything asked for a product.
[[maybe_unused]] const bool gFactoriesListed = [] {
    templateFactory();
    albumFactory();
    return true;
}();

} // namespace

TTemplateProduct::TTemplateProduct() = default;

TTemplateProduct::TTemplateProduct(TPrintOrder* order)
    : TTirageProductBase(order)
{
}

TTemplateProduct::~TTemplateProduct() = default;

void TTemplateProduct::SetFactory(TFactory factory)
{
    std::lock_guard lock(gFactorySync);
    templateFactory().Set(std::move(factory));
}

TTemplateProduct::TFactory TTemplateProduct::Factory()
{
    std::lock_guard lock(gFactorySync);
    return templateFactory().Get();
}

std::unique_ptr<TTemplateProduct> TTemplateProduct::CreateFor(TPrintOrder* order)
{
    TFactory factory = Factory();
    if (!factory)
        return templateFactory()(order); // raises, naming the empty hook
    return factory(order);
}

TAlbumProduct::TAlbumProduct() = default;

TAlbumProduct::TAlbumProduct(TPrintOrder* order)
    : TProduct(order)
{
}

TAlbumProduct::~TAlbumProduct() = default;

void TAlbumProduct::SetFactory(TFactory factory)
{
    std::lock_guard lock(gFactorySync);
    albumFactory().Set(std::move(factory));
}

TAlbumProduct::TFactory TAlbumProduct::Factory()
{
    std::lock_guard lock(gFactorySync);
    return albumFactory().Get();
}

std::unique_ptr<TAlbumProduct> TAlbumProduct::CreateFor(TPrintOrder* order)
{
    TFactory factory = Factory();
    if (!factory)
        return albumFactory()(order); // raises, naming the empty hook
    return factory(order);
}
