// Order model benchmark: an order of 5,000 photos and 1,000 print products
// (two print formats per photo on average) is built, priced with receipt
// lines, cleaned and freed.
//
// Printed first: the price of every product of the cart (as the cart asks
// for it) against the price of the whole order, paired in rounds that
// alternate which goes first, for orders of 250 to 1,800 products (five
// photos per product), with the median of the pair ratios and the load
// average: the cart's cost must grow with the order as the order's own
// price does.
//
//   bench_order [--pair_rounds=N] [--benchmark_repetitions=5]
#include "BenchPairs.h"
#include "UMainFrameIntf.h"
#include "UConfig.h"
#include "UPrintOrder.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <type_traits>

namespace {

// A photo goes into one product, and every even-numbered one into a second as well, so 5,000
// photos give 7,500 placements over the 1,000 products (see fill).
constexpr int kImages = 5000;
constexpr int kProducts = 1000;

// For a void result the return is discarded at compile time; any other type gets its
// value-initialised form: a null pointer, zero, false or an empty object.
template <class T>
T defaultValue()
{
    if constexpr (!std::is_void_v<T>)
        return T {};
}

class BenchConfig : public TConfig {
public:
    BenchConfig() { SetGalleryProCoeff(1.25); }
};

// A main frame with a catalogue of kProducts print formats, each priced by
// three quantity tiers, the first of them free.
class DefaultMainFrame : public IMainFrame {
public:
// Each entry of the included list expands to one override that ignores its arguments.
// BenchMainFrame then overrides just what it needs to answer, and an operation added to the list
// gets a default here without an edit.
#define KIOSK_MAINFRAME_OP(Policy, Result, Name, Params, Args) \
    Result Name Params override { return defaultValue<Result>(); }
#include "UMainFrameIntfOps.h"
#undef KIOSK_MAINFRAME_OP
};

class BenchMainFrame : public DefaultMainFrame {
public:
    // Ids run from 1, so the format at index i of prints has id i + 1. The consumer and every
    // price row carry the same tariff type.
    explicit BenchMainFrame(int products = kProducts)
    {
        consumer.setTypeTarif(Tarif_TypeTarif::EurosCB);
        for (int id = 1; id <= products; ++id) {
            auto* t = new Tirage2;
            t->setId(id);
            t->setLargeur(10 + id % 20);
            t->setLongueur(15 + id % 30);
            t->setPrefixe(QStringLiteral("Glossy"));
            prints.Add(t);
            // The unit price cycles with the id: id 1 gives 0.15, id 6 gives 0.40, and id 7 falls
            // back to 0.10.
            const double base = 0.10 + (id % 7) * 0.05;
            // Three increments from id * 10 keep row ids unique: format 7 gets 71 to 73, format 8
            // gets 81 to 83.
            int tierId = id * 10;
            // The tiers meet without gap or overlap from 1 to 100,000. The first tuple sets the
            // type of the others, so its price must be written 0.0: with a plain 0 the third
            // member would be an int, and a base such as 0.15 would be cut to 0.
            for (auto [min, max, prix] : { std::tuple { 1, 2, 0.0 }, { 3, 20, base }, { 21, 100000, base * 0.8 } }) {
                auto* r = new Tarif2;
                r->setId(++tierId);
                r->setTirageId(id);
                r->setQuantiteMinimale(min);
                r->setQuantiteMaximale(max);
                r->setCoutEnPrix(prix);
                r->setTypeDeTarif(Tarif_TypeTarif::EurosCB);
                prices.AddRow(r, true);
            }
        }
    }

    TPrintOrder* GetOrder() override { return order; }
    TConfigInfo* Config() override { return &config; }
    Consommateur2* GetWebSvcConsumerFull() override { return &consumer; }
    Photographe2* GetWebSvcPhotographer() override { return &photographer; }
    TTirageList* GetWebSvcPrintProducts() override { return &prints; }
    TPrintTarifList* GetWebSvcPrintPrices() override { return &prices; }
    // Rounds to the nearest multiple of 100, halves upwards: 1249 becomes 1200 and 1250 becomes
    // 1300. The other overload hands a lone amount back unchanged.
    void priceRound(TProductPrice& p) override { p.price = (p.price + 50) / 100 * 100; }
    Currency priceRound(Currency p) override { return p; }

    // Not owned. The order is built with this frame's address, so it can be set only afterwards;
    // each caller sets it before filling the order.
    TPrintOrder* order = nullptr;
    BenchConfig config;
    Consommateur2 consumer;
    Photographe2 photographer;
    TTirageList prints { true };
    TPrintTarifList prices;
};

class BenchImage : public TOrderImageBase {
public:
    // Called here rather than left to the base destructor, because virtual calls made during it
    // still reach this class's overrides.
    ~BenchImage() override { ImageCacheDetach(); }
    BenchImage(const QString& id, bool gallery)
        : fId(id)
        , fGallery(gallery)
    {
    }
    // A fixed size, no date and no Exif data: no picture file has to exist or be read, which keeps
    // disk and decoding out of the times.
    QSizeF ImageSize() override { return QSizeF(4000, 3000); }
    QString ImageID() override { return fId; }
    QDateTime ImageDate() override { return QDateTime(); }
    TSimplifiedExifData* ExifData() override { return nullptr; }
    bool IsImageGalleryPro() override { return fGallery; }
    void LoadBitmap(QImage&, int, int, TOrderBitmapMode) override { }
    void CopyToFile(const QString&) override { }
    void SortAndDesignInfoPreLoad() override { }
    bool hasExifDate() override { return false; }

private:
    QString fId;
    bool fGallery;
};

class CountingReceipt : public TReceiptOutput {
public:
    void AddItem(Tirage2*, const QString&, const TProductPrice&, int) override { ++lines; }
    void AddItem(TProduct*, const QString&, const TProductPrice&, int) override { ++lines; }
    int lines = 0;
};

// Builds the order: products first, then each photo into one product and
// every other photo into a second one as well.
std::vector<TTirageProduct*> fill(BenchMainFrame& main, TPrintOrder& order, int nProducts = kProducts,
                                  int nImages = kImages)
{
    // The pointers returned are for use while the order lives. nProducts must not exceed the
    // number of formats the frame was built with, as prints is indexed by product number.
    std::vector<TTirageProduct*> products;
    products.reserve(size_t(nProducts));
    for (int i = 0; i < nProducts; ++i)
        products.push_back(order.TirageProductAdd(main.prints[i], 1 + i % 3));
    for (int i = 0; i < nImages; ++i) {
        // The zero-padded number gives each photo an ID of its own. Every tenth one reports itself
        // as a gallery picture.
        auto* img = new BenchImage(QStringLiteral("USB\\DCIM\\100CANON\\IMG_%1.JPG").arg(i, 5, 10, QLatin1Char('0')),
                                   i % 10 == 0);
        products[size_t(i % nProducts)]->ImageUsedAdd(img);
        // With an even nProducts the second index is always odd while i is even, so a photo never
        // lands twice in one product: photo 2 goes to products 2 and 17. With 5 photos per
        // product, even-numbered products end up with 5 photos and odd-numbered ones with 10.
        if (i % 2 == 0)
            products[size_t((i * 7 + 3) % nProducts)]->ImageUsedAdd(img);
    }
    return products;
}

void BM_OrderFill(benchmark::State& state)
{
    // The catalogue is built once, outside the timed loop.
    BenchMainFrame main;
    for (auto _ : state) {
        auto order = std::make_unique<TPrintOrder>(&main);
        main.order = order.get();
        fill(main, *order);
        benchmark::DoNotOptimize(order->ImagesSelectionneesTirage().Count());
        state.PauseTiming(); // freeing is timed by BM_OrderCleanAndFree
        // The frame still points at the order while it is destroyed, and is cleared only
        // afterwards.
        order.reset();
        main.order = nullptr;
        state.ResumeTiming();
    }
    state.counters["images"] = kImages;
    state.counters["products"] = kProducts;
}

void BM_OrderPrice(benchmark::State& state)
{
    BenchMainFrame main;
    TPrintOrder order(&main);
    main.order = &order;
    fill(main, order);
    CountingReceipt receipt;
    TProductPrice total;
    for (auto _ : state) {
        // Reset on each pass, so that the counter reported below is the lines of one pricing, not
        // the sum over all iterations.
        receipt.lines = 0;
        total = order.calcPrintPrice(nullptr, &receipt);
        benchmark::DoNotOptimize(total.price);
    }
    state.counters["prints"] = total.qty;
    state.counters["receipt_lines"] = receipt.lines;
    state.counters["total"] = Money::ToDouble(total.price);
}

void BM_OrderTotalAndFees(benchmark::State& state)
{
    BenchMainFrame main;
    TPrintOrder order(&main);
    main.order = &order;
    fill(main, order);
    // Set once before timing; each pass then asks for the total and all three fees.
    order.SetPostalShipping(true);
    for (auto _ : state) {
        Currency sum = order.totalPrice().price;
        sum += order.getExpressFees() + order.getShippingFees() + order.getFDPCfees();
        benchmark::DoNotOptimize(sum);
    }
}

void BM_OrderProductPrices(benchmark::State& state)
{
    // The cart asks every product for its own price.
    BenchMainFrame main;
    TPrintOrder order(&main);
    main.order = &order;
    std::vector<TTirageProduct*> products = fill(main, order);
    for (auto _ : state) {
        Currency sum = 0;
        for (TTirageProduct* p : products)
            sum += p->GetPrice().price;
        benchmark::DoNotOptimize(sum);
    }
}

// The counterpart of BM_OrderFill: building is paused, and cleaning the products and destroying
// the order are timed together.
void BM_OrderCleanAndFree(benchmark::State& state)
{
    BenchMainFrame main;
    for (auto _ : state) {
        state.PauseTiming();
        auto order = std::make_unique<TPrintOrder>(&main);
        main.order = order.get();
        fill(main, *order);
        state.ResumeTiming();
        order->ProductsClean();
        order.reset();
        main.order = nullptr;
    }
}

void printCartPairs(int rounds)
{
    for (int nProducts : { 250, 500, 1000, 1800 }) {
        // A catalogue as large as the order gives every product its own format. The frame is
        // declared before the order, so it is destroyed after it.
        BenchMainFrame main(nProducts);
        TPrintOrder order(&main);
        main.order = &order;
        const std::vector<TTirageProduct*> products = fill(main, order, nProducts, nProducts * 5);
        // Enough repetitions per side for a few milliseconds.
        const int reps = std::max(1, 2000000 / (nProducts * 5));
        // Both sides use the same reps and divide by it, giving nanoseconds per pass: 1,600 passes
        // for 250 products, 222 for 1,800.
        auto cart = [&] {
            QElapsedTimer t;
            t.start();
            for (int r = 0; r < reps; ++r) {
                Currency sum = 0;
                for (TTirageProduct* p : products)
                    sum += p->GetPrice().price;
                benchmark::DoNotOptimize(sum);
            }
            return double(t.nsecsElapsed()) / reps;
        };
        // No receipt is passed, so writing lines is not part of this side's time.
        auto whole = [&] {
            QElapsedTimer t;
            t.start();
            for (int r = 0; r < reps; ++r)
                benchmark::DoNotOptimize(order.calcPrintPrice(nullptr, nullptr).price);
            return double(t.nsecsElapsed()) / reps;
        };
        // Index 0 is the cart and 1 the whole order, so medianRatio(0, 1) is cart over order; a
        // ratio that stays level as the sizes grow means both costs grow alike.
        const benchpairs::Rounds r = benchpairs::run(rounds, { cart, whole });
        std::printf("%4d products, %5d photos: every product's price %.3f ms, whole-order price %.3f ms (medians); "
                    "cart / order, median of the pair ratios: %.2f; load average %.1f\n",
                    nProducts, nProducts * 5, r.medianTime(0) / 1e6, r.medianTime(1) / 1e6, r.medianRatio(0, 1),
                    benchpairs::loadAverage());
        std::fflush(stdout);
    }
}

} // namespace

BENCHMARK(BM_OrderFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderPrice)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderTotalAndFees)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderProductPrices)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderCleanAndFree)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Must precede the application object, which picks its platform plug-in when constructed;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Runs before the benchmark library reads its options, so a benchmark filter does not skip
    // these pairs. Without the option, 21 rounds are run.
    printCartPairs(benchpairs::takeRounds(argc, argv, 21));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
