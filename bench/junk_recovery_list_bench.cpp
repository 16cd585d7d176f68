// The recovery card with 100,000 kept backups: filling the receipt rows, then the first
// paint of the card over them. Run offscreen:
//   QT_QPA_PLATFORM=offscreen junk_recovery_list_bench
#include <QApplication>
#include <QPixmap>
#include <chrono>
#include <cstdio>
#include <string>

#include "bench_clock.h"
#include "junk/ui/cards/universal_binary_recovery_card.h"
#include "junk/viewmodel/junk_recovery_receipts_model.h"

namespace {

using brivane::bench::millisecondsSince;

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // One fixed moment serves both the receipts' dates and the model's clock, so time passing
    // during the run doesn't shift any receipt's age.
    const auto now = std::chrono::system_clock::now();
    std::vector<brivane::UniversalBinaryThinningReceipt> receipts;
    receipts.reserve(100'000);
    for (int i = 0; i < 100'000; ++i) {
        brivane::UniversalBinaryThinningReceipt receipt;
        receipt.id = brivane::platform::Uuid::random();
        // One minute further back for each receipt, so the list is built newest first and reaches
        // back about 69 days.
        receipt.createdAt = now - std::chrono::minutes(i);
        receipt.appPath = "/Applications/App " + std::to_string(i) + ".app";
        receipt.binaryPath = receipt.appPath + "/Contents/MacOS/App" + std::to_string(i);
        receipt.removedArchitecture = i % 2 == 0 ? "x86_64" : "arm64";
        receipt.originalSize = 90'000'000 + i;
        receipt.thinnedSize = 48'000'000;
        // Every third receipt gets an expiry, 0 to 27 days ahead: receipt 33 gets 3 days, while
        // receipts 0 and 30 expire exactly at now.
        if (i % 3 == 0)
            receipt.backupExpiresAt = now + std::chrono::hours(24 * (i % 30));
        receipts.push_back(std::move(receipt));
    }

    auto start = std::chrono::steady_clock::now();
    brivane::JunkRecoveryReceiptsModel rows([now] { return now; });
    // The receipts are moved in, so the vector must not be read after this.
    rows.assign(std::move(receipts));
    const double fill = millisecondsSince(start);

    start = std::chrono::steady_clock::now();
    brivane::junk::ui::UniversalBinaryRecoveryCard card(
        rows, brivane::UniversalBinaryRestoreState::browsing(), [] {}, [](const auto&) {},
        [](const auto&) {}, [](auto) {});
    card.show();
    QApplication::processEvents();
    // grab renders the card into a pixmap before it returns, so the time below includes a full
    // paint.
    const QPixmap first = card.grab();
    const double firstPaint = millisecondsSince(start);

    std::printf("receipts: %d\nfill: %.1f ms\nfirst paint: %.1f ms (budget 200)\n", rows.size(),
                fill, firstPaint);
    // The exit status judges the first paint alone; the fill time is only printed.
    return firstPaint < 200 ? 0 : 1;
}
