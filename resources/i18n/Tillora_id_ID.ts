<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="id_ID" sourcelanguage="en">
<context>
    <name>Tillora::Models::PaymentLines</name>
    <message>
        <source>No payment lines added.</source>
        <translation>Belum ada baris pembayaran.</translation>
    </message>
    <message>
        <source>Invalid payment line: %1</source>
        <translation>Baris pembayaran tidak valid: %1</translation>
    </message>
    <message>
        <source>Total payment (Rp %1) is less than order total (Rp %2).</source>
        <translation>Total pembayaran (Rp %1) kurang dari total pesanan (Rp %2).</translation>
    </message>
    <message>
        <source>Only one cash payment is allowed per transaction.</source>
        <translation>Hanya satu pembayaran tunai yang diperbolehkan per transaksi.</translation>
    </message>
    <message>
        <source>Non-cash payment cannot exceed order total. Use cash for the remaining amount.</source>
        <translation>Pembayaran non-tunai tidak boleh melebihi total pesanan. Gunakan tunai untuk sisanya.</translation>
    </message>
    <message>
        <source>Response code is required for %1.</source>
        <translation>Kode respons wajib diisi untuk %1.</translation>
    </message>
</context>
<context>
    <name>Tillora::Network::Http::HttpClient</name>
    <message>
        <source>Authentication failed.</source>
        <translation>Autentikasi gagal.</translation>
    </message>
    <message>
        <source>Username atau password salah.</source>
        <translation>Username atau password salah.</translation>
    </message>
    <message>
        <source>Akses ditolak (403).</source>
        <translation>Akses ditolak (403).</translation>
    </message>
    <message>
        <source>Endpoint tidak ditemukan (404). Periksa URL backend di Settings.</source>
        <translation>Endpoint tidak ditemukan (404). Periksa URL backend di Settings.</translation>
    </message>
    <message>
        <source>Server error (500). Hubungi administrator.</source>
        <translation>Server error (500). Hubungi administrator.</translation>
    </message>
    <message>
        <source>Server sedang maintenance (503).</source>
        <translation>Server sedang maintenance (503).</translation>
    </message>
    <message>
        <source>HTTP Error %1</source>
        <translation>Error HTTP %1</translation>
    </message>
    <message>
        <source>Request timeout</source>
        <translation>Request timeout</translation>
    </message>
    <message>
        <source>Invalid response from server</source>
        <translation>Respons server tidak valid</translation>
    </message>
    <message>
        <source>Response too large</source>
        <translation>Respons terlalu besar</translation>
    </message>
</context>
<context>
    <name>Tillora::UI::Windows::MainWindow</name>
    <message>
        <source>Waiting for the cashier to log in</source>
        <translation>Menunggu kasir untuk masuk</translation>
    </message>
    <message>
        <source>Logged in as %1</source>
        <translation>Masuk sebagai %1</translation>
    </message>
</context>
<context>
    <name>Tillora::UI::Widgets::ProductSearchDialog</name>
    <message>
        <source>Barcode</source>
        <translation>Barcode</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nama</translation>
    </message>
</context>
<context>
    <name>Tillora::UI::Widgets::CustomerDialog</name>
    <message>
        <source>Name</source>
        <translation>Nama</translation>
    </message>
</context>
<context>
    <name>Tillora::Services::Cashier::ProductApiService</name>
    <message>
        <source>Produk tidak tersedia untuk dijual via POS. Hubungi admin kalau ini seharusnya valid.</source>
        <translation>Produk tidak tersedia untuk dijual via POS. Hubungi admin kalau ini seharusnya valid.</translation>
    </message>
</context>
<context>
    <name>Tillora::Network::WebSocket::WebSocketClient</name>
    <message>
        <source>URL or token is required</source>
        <translation>URL atau token wajib diisi</translation>
    </message>
    <message>
        <source>Connection refused</source>
        <translation>Koneksi ditolak</translation>
    </message>
    <message>
        <source>Remote host closed connection</source>
        <translation>Server menutup koneksi</translation>
    </message>
    <message>
        <source>Host not found</source>
        <translation>Host tidak ditemukan</translation>
    </message>
    <message>
        <source>Network error or connection timeout</source>
        <translation>Kesalahan jaringan atau koneksi habis waktu</translation>
    </message>
    <message>
        <source>WebSocket error: %1</source>
        <translation>Kesalahan WebSocket: %1</translation>
    </message>
    <message>
        <source>Failed to reconnect after %1 attempts</source>
        <translation>Gagal menyambung ulang setelah %1 percobaan</translation>
    </message>
</context>
<context>
    <name>Tillora::Services::Cashier::InfoFeedService</name>
    <message>
        <source>INFO</source>
        <translation>INFO</translation>
    </message>
    <message>
        <source>Tidak ada informasi promo.</source>
        <translation>Tidak ada informasi promo.</translation>
    </message>
</context>
<context>
    <name>Tillora::Services::Cashier::PosInfoApiService</name>
    <message>
        <source>No access token available. Please login first.</source>
        <translation>Tidak ada access token. Silakan login terlebih dahulu.</translation>
    </message>
</context>
<context>
    <name>Tillora::Services::Cashier::CustomerApiService</name>
    <message>
        <source>No access token available. Please login first.</source>
        <translation>Token akses tidak tersedia. Silakan login terlebih dahulu.</translation>
    </message>
    <message>
        <source>Redeem gagal. Coba lagi.</source>
        <translation>Redeem gagal. Coba lagi.</translation>
    </message>
</context>
<context>
    <name>Tillora::Services::Cashier::ReceiptNumberApiService</name>
    <message>
        <source>HTTP client not available</source>
        <translation>Klien HTTP tidak tersedia</translation>
    </message>
    <message>
        <source>No access token available. Please login first.</source>
        <translation>Token akses tidak tersedia. Silakan login terlebih dahulu.</translation>
    </message>
    <message>
        <source>Invalid response: missing pos_reference</source>
        <translation>Respons tidak valid: pos_reference tidak ada</translation>
    </message>
    <message>
        <source>pos_reference cannot be empty</source>
        <translation>pos_reference tidak boleh kosong</translation>
    </message>
</context>
<context>
    <name>Tillora::Services::Session::SessionApiService</name>
    <message>
        <source>No access token available. Please login first.</source>
        <translation>Tidak ada access token. Silakan login terlebih dahulu.</translation>
    </message>
    <message>
        <source>Invalid machine ID. Please configure machine in settings.</source>
        <translation>ID Mesin tidak valid. Silakan konfigurasi mesin di pengaturan.</translation>
    </message>
    <message>
        <source>Invalid session ID.</source>
        <translation>ID Sesi tidak valid.</translation>
    </message>
    <message>
        <source>Opening balance must be greater than or equal to 0.</source>
        <translation>Saldo awal harus lebih besar dari atau sama dengan 0.</translation>
    </message>
</context>
<context>
    <name>Tillora::Services::Config::SettingsApiService</name>
    <message>
        <source>No access token available. Please login first.</source>
        <translation>Tidak ada access token. Silakan login terlebih dahulu.</translation>
    </message>
    <message>
        <source>API client not available.</source>
        <translation>API client tidak tersedia.</translation>
    </message>
    <message>
        <source>Machine ID is required to load payment methods.</source>
        <translation>ID mesin diperlukan untuk memuat metode pembayaran.</translation>
    </message>
</context>
<context>
    <name>Tillora::UI::Widgets::EmptyTabWidget</name>
    <message>
        <source>Empty Tab</source>
        <translation>Tab Kosong</translation>
    </message>
    <message>
        <source>This is an empty tab widget placeholder.
Content can be added here.</source>
        <translation>Ini adalah halaman kosong pengganti tab.
Konten dapat ditambahkan di sini.</translation>
    </message>
</context>
<context>
    <name>Tillora::UI::Widgets::TabWidget</name>
    <message>
        <source>Batas Tab Tercapai</source>
        <translation>Batas Tab Tercapai</translation>
    </message>
    <message>
        <source>Maksimal %1 tab transaksi dapat dibuka bersamaan.
Tutup salah satu tab sebelum membuka yang baru — ini mencegah Tillora kehabisan memori di tengah transaksi.</source>
        <translation>Maksimal %1 tab transaksi dapat dibuka bersamaan.
Tutup salah satu tab sebelum membuka yang baru — ini mencegah Tillora kehabisan memori di tengah transaksi.</translation>
    </message>
    <message>
        <source>Transaksi %1</source>
        <translation>Transaksi %1</translation>
    </message>
    <message>
        <source>Tab %1</source>
        <translation>Tab %1</translation>
    </message>
    <message>
        <source>Memuat transaksi...</source>
        <translation>Memuat transaksi...</translation>
    </message>
</context>
<context>
    <name>Tillora::Services::Auth::ManagerVerificationService</name>
    <message>
        <source>Service not available</source>
        <translation>Layanan tidak tersedia</translation>
    </message>
    <message>
        <source>Username and password are required</source>
        <translation>Nama pengguna dan kata sandi wajib diisi</translation>
    </message>
</context>
<context>
    <name>Tillora::Services::System::VersionGate</name>
    <message>
        <source>Update Tersedia</source>
        <translation>Update Tersedia</translation>
    </message>
    <message>
        <source>Versi Tillora sudah tertinggal.</source>
        <translation>Versi Tillora sudah tertinggal.</translation>
    </message>
    <message>
        <source>Versi terinstall : %1
Versi minimum   : %2
Versi terbaru   : %3

Klik &quot;Update Sekarang&quot; untuk pasang versi terbaru otomatis, atau &quot;Lanjutkan&quot; untuk update nanti.</source>
        <translation>Versi terinstall : %1
Versi minimum   : %2
Versi terbaru   : %3

Klik &quot;Update Sekarang&quot; untuk pasang versi terbaru otomatis, atau &quot;Lanjutkan&quot; untuk update nanti.</translation>
    </message>
    <message>
        <source>Update Sekarang</source>
        <translation>Update Sekarang</translation>
    </message>
    <message>
        <source>Lanjutkan</source>
        <translation>Lanjutkan</translation>
    </message>
</context>
<context>
    <name>Tillora::UI::Dialogs::UpdateProgressDialog</name>
    <message>
        <source>Update otomatis tidak didukung di sistem ini.

apt-get tidak ditemukan. Tillora update di-design untuk Debian/Ubuntu/Raspberry Pi OS.</source>
        <translation>Update otomatis tidak didukung di sistem ini.

apt-get tidak ditemukan. Tillora update di-design untuk Debian/Ubuntu/Raspberry Pi OS.</translation>
    </message>
    <message>
        <source>Password Sudo</source>
        <translation>Password Sudo</translation>
    </message>
    <message>
        <source>Masukkan password sudo untuk install update:
(akan dipakai untuk apt update + apt install --only-upgrade)</source>
        <translation>Masukkan password sudo untuk install update:
(akan dipakai untuk apt update + apt install --only-upgrade)</translation>
    </message>
    <message>
        <source>Update Tillora</source>
        <translation>Update Tillora</translation>
    </message>
    <message>
        <source>Memperbarui Tillora...</source>
        <translation>Memperbarui Tillora...</translation>
    </message>
    <message>
        <source>Mempersiapkan...</source>
        <translation>Mempersiapkan...</translation>
    </message>
    <message>
        <source>Detail</source>
        <translation>Detail</translation>
    </message>
    <message>
        <source>Batal</source>
        <translation>Batal</translation>
    </message>
    <message>
        <source>Tutup</source>
        <translation>Tutup</translation>
    </message>
    <message>
        <source>Mengunduh &amp; memasang versi terbaru...</source>
        <translation>Mengunduh &amp; memasang versi terbaru...</translation>
    </message>
    <message>
        <source>Helper update tidak ditemukan (%1).

Reinstall .deb Tillora atau hubungi IT.</source>
        <translation>Helper update tidak ditemukan (%1).

Reinstall .deb Tillora atau hubungi IT.</translation>
    </message>
    <message>
        <source>Proses update terhenti tidak normal.</source>
        <translation>Proses update terhenti tidak normal.</translation>
    </message>
    <message>
        <source>Update berhasil! POS akan restart...</source>
        <translation>Update berhasil! POS akan restart...</translation>
    </message>
    <message>
        <source>Password salah.

Sudo menolak password. Coba lagi dari awal.</source>
        <translation>Password salah.

Sudo menolak password. Coba lagi dari awal.</translation>
    </message>
    <message>
        <source>apt-get gagal (exit code %1).

Lihat detail untuk pesan apt.</source>
        <translation>apt-get gagal (exit code %1).

Lihat detail untuk pesan apt.</translation>
    </message>
    <message>
        <source>Gagal menjalankan %1. Pastikan installed di sistem.</source>
        <translation>Gagal menjalankan %1. Pastikan installed di sistem.</translation>
    </message>
    <message>
        <source>Proses %1 crash.</source>
        <translation>Proses %1 crash.</translation>
    </message>
    <message>
        <source>Proses timeout.</source>
        <translation>Proses timeout.</translation>
    </message>
    <message>
        <source>Error saat menjalankan update: %1</source>
        <translation>Error saat menjalankan update: %1</translation>
    </message>
    <message>
        <source>Update dibatalkan.</source>
        <translation>Update dibatalkan.</translation>
    </message>
    <message>
        <source>Update berhasil! Restart dalam %1 detik...</source>
        <translation>Update berhasil! Restart dalam %1 detik...</translation>
    </message>
</context>
<context>
    <name>Tillora::Services::Auth::FingerprintService</name>
    <message>
        <source>Testing device: %1...</source>
        <translation>Menguji perangkat: %1...</translation>
    </message>
    <message>
        <source>Device %1 is connected and ready</source>
        <translation>Perangkat %1 terhubung dan siap</translation>
    </message>
    <message>
        <source>Device %1 is not available</source>
        <translation>Perangkat %1 tidak tersedia</translation>
    </message>
    <message>
        <source>Testing backend connection: %1...</source>
        <translation>Menguji koneksi backend: %1...</translation>
    </message>
    <message>
        <source>Connection failed: Cannot reach backend server</source>
        <translation>Koneksi gagal: server backend tidak dapat dijangkau</translation>
    </message>
    <message>
        <source>Authentication failed: Invalid or missing API key</source>
        <translation>Autentikasi gagal: API key tidak valid atau tidak ada</translation>
    </message>
    <message>
        <source>Backend at %1 is reachable and API key is valid</source>
        <translation>Backend di %1 dapat dijangkau dan API key valid</translation>
    </message>
    <message>
        <source>Backend is reachable (HTTP %1)</source>
        <translation>Backend dapat dijangkau (HTTP %1)</translation>
    </message>
    <message>
        <source>Backend test failed due to an unexpected error</source>
        <translation>Uji backend gagal karena kesalahan yang tidak terduga</translation>
    </message>
</context>
<context>
    <name>Tillora::Services::Promotion::PromotionApiService</name>
    <message>
        <source>No access token available. Please login first.</source>
        <translation>Tidak ada access token. Silakan login terlebih dahulu.</translation>
    </message>
    <message>
        <source>API client not available</source>
        <translation>API client tidak tersedia</translation>
    </message>
</context>
<context>
    <name>Tillora::Services::Cashier::PromotionCache</name>
    <message>
        <source>API service not available</source>
        <translation>Layanan API tidak tersedia</translation>
    </message>
    <message>
        <source>Session info not set</source>
        <translation>Info sesi belum diatur</translation>
    </message>
</context>
<context>
    <name>Tillora::UI::Widgets::Cashier::ItemTable</name>
    <message>
        <source>Code</source>
        <translation>Kode</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Deskripsi</translation>
    </message>
    <message>
        <source>Qty</source>
        <translation>Qty</translation>
    </message>
    <message>
        <source>Unit Price</source>
        <translation>Harga Satuan</translation>
    </message>
    <message>
        <source>Discount</source>
        <translation>Diskon</translation>
    </message>
    <message>
        <source>Diskon</source>
        <translation>Diskon</translation>
    </message>
    <message>
        <source>Amount</source>
        <translation>Jumlah</translation>
    </message>
    <message>
        <source>Tax</source>
        <translation>Pajak</translation>
    </message>
    <message>
        <source>Total</source>
        <translation>Total</translation>
    </message>
    <message>
        <source>VOUCHER</source>
        <translation>VOUCHER</translation>
    </message>
    <message>
        <source>DISC</source>
        <translation>DISKON</translation>
    </message>
    <message>
        <source>FREE</source>
        <translation>GRATIS</translation>
    </message>
</context>
<context>
    <name>Tillora::UI::Widgets::Cashier::TopPanel</name>
    <message>
        <source>Subtotal:</source>
        <translation>Subtotal:</translation>
    </message>
    <message>
        <source>Discount:</source>
        <translation>Diskon:</translation>
    </message>
    <message>
        <source>Total:</source>
        <translation>Total:</translation>
    </message>
    <message>
        <source>Tax:</source>
        <translation>Pajak:</translation>
    </message>
    <message>
        <source>Member Disc.:</source>
        <translation>Disk. Member:</translation>
    </message>
</context>
<context>
    <name>Tillora::UI::Widgets::Cashier::ItemEntryFields</name>
    <message>
        <source>CODE</source>
        <translation>KODE</translation>
    </message>
    <message>
        <source>Scan or enter...</source>
        <translation>Pindai atau ketik...</translation>
    </message>
    <message>
        <source>DESCRIPTION</source>
        <translation>DESKRIPSI</translation>
    </message>
    <message>
        <source>Item description...</source>
        <translation>Deskripsi barang...</translation>
    </message>
    <message>
        <source>QTY</source>
        <translation>QTY</translation>
    </message>
    <message>
        <source>UNIT PRICE</source>
        <translation>HARGA SATUAN</translation>
    </message>
</context>
<context>
    <name>Tillora::UI::Widgets::PaymentDialog</name>
    <message>
        <source>Payment</source>
        <translation>Pembayaran</translation>
    </message>
    <message>
        <source>Payment Method</source>
        <translation>Metode Pembayaran</translation>
    </message>
    <message>
        <source>Payment Amount</source>
        <translation>Jumlah Bayar</translation>
    </message>
    <message>
        <source>Change: Rp %1</source>
        <translation>Kembalian: Rp %1</translation>
    </message>
    <message>
        <source>Card Number</source>
        <translation>Nomor Kartu</translation>
    </message>
    <message>
        <source>Response code</source>
        <translation>Kode respons</translation>
    </message>
    <message>
        <source>Response Code</source>
        <translation>Kode Respons</translation>
    </message>
    <message>
        <source>Additional Charge</source>
        <translation>Biaya Tambahan</translation>
    </message>
    <message>
        <source>Press Ctrl+S to split payment</source>
        <translation>Tekan Ctrl+S untuk split payment</translation>
    </message>
    <message>
        <source>Cancel (Esc)</source>
        <translation>Batal (Esc)</translation>
    </message>
    <message>
        <source>Pay (Enter)</source>
        <translation>Bayar (Enter)</translation>
    </message>
    <message>
        <source>Cash</source>
        <translation>Tunai</translation>
    </message>
    <message>
        <source>&amp;EDC Payment</source>
        <translation>Bayar &amp;EDC</translation>
    </message>
    <message>
        <source>&amp;EDC Payment Retry  (Alt+E)</source>
        <translation>Ulangi Bayar &amp;EDC  (Alt+E)</translation>
    </message>
    <message>
        <source>EDC: Approved</source>
        <translation>EDC: Disetujui</translation>
    </message>
    <message>
        <source>EDC Payment</source>
        <translation>Pembayaran EDC</translation>
    </message>
    <message>
        <source>Invalid amount</source>
        <translation>Nominal tidak valid</translation>
    </message>
    <message>
        <source>Validation Error</source>
        <translation>Validasi Gagal</translation>
    </message>
</context>
<context>
    <name>Tillora::UI::Widgets::Cashier::BottomPanel</name>
    <message>
        <source>Select customer...</source>
        <translation>Pilih pelanggan...</translation>
    </message>
    <message>
        <source>Session:</source>
        <translation>Sesi:</translation>
    </message>
    <message>
        <source>Sale No.:</source>
        <translation>No. Penjualan:</translation>
    </message>
    <message>
        <source>Cashier:</source>
        <translation>Kasir:</translation>
    </message>
    <message>
        <source>Item Count:</source>
        <translation>Jumlah Item:</translation>
    </message>
    <message>
        <source>Customer:</source>
        <translation>Pelanggan:</translation>
    </message>
    <message>
        <source>Customer
F1</source>
        <translation>Pelanggan
F1</translation>
    </message>
    <message>
        <source>Payment
F2</source>
        <translation>Bayar
F2</translation>
    </message>
    <message>
        <source>Select Item
F3</source>
        <translation>Pilih Item
F3</translation>
    </message>
    <message>
        <source>Delete
F4</source>
        <translation>Hapus
F4</translation>
    </message>
    <message>
        <source>Product
F5</source>
        <translation>Produk
F5</translation>
    </message>
    <message>
        <source>Drawer
F6</source>
        <translation>Laci
F6</translation>
    </message>
    <message>
        <source>Pending
F7</source>
        <translation>Tunda
F7</translation>
    </message>
    <message>
        <source>New Trx
F8</source>
        <translation>Trx Baru
F8</translation>
    </message>
    <message>
        <source>Cancel
F9</source>
        <translation>Batal
F9</translation>
    </message>
    <message>
        <source>Other
F10</source>
        <translation>Lainnya
F10</translation>
    </message>
    <message>
        <source>Hide Help
F11</source>
        <translation>Sembunyi
F11</translation>
    </message>
    <message>
        <source>Close
F12</source>
        <translation>Tutup
F12</translation>
    </message>
    <message>
        <source>Voucher
Ctrl+G</source>
        <translation>Voucher
Ctrl+G</translation>
    </message>
</context>
<context>
    <name>Tillora::Services::Print::ReceiptService</name>
    <message>
        <source>Cashier</source>
        <translation>Kasir</translation>
    </message>
    <message>
        <source>Payment</source>
        <translation>Pembayaran</translation>
    </message>
    <message>
        <source>Cash</source>
        <translation>Tunai</translation>
    </message>
    <message>
        <source>N/A</source>
        <translation>N/A</translation>
    </message>
    <message>
        <source>(incl)</source>
        <translation>(termasuk)</translation>
    </message>
    <message>
        <source>VOUCHER</source>
        <translation>VOUCHER</translation>
    </message>
    <message>
        <source>DISC</source>
        <translation>DISKON</translation>
    </message>
    <message>
        <source>FREE</source>
        <translation>GRATIS</translation>
    </message>
    <message>
        <source>CV. Delvantra</source>
        <translation>CV. Delvantra</translation>
    </message>
    <message>
        <source>Venmira Satu</source>
        <translation>Venmira Satu</translation>
    </message>
    <message>
        <source>CorvanPOS Minimarket</source>
        <translation>CorvanPOS Minimarket</translation>
    </message>
    <message>
        <source>Jl. Harvelo</source>
        <translation>Jl. Harvelo</translation>
    </message>
    <message>
        <source>Barang dibeli tidak dapat ditukar</source>
        <translation>Barang dibeli tidak dapat ditukar</translation>
    </message>
</context>
</TS>
