<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="id_ID" sourcelanguage="en">
<context>
    <name>EcrLib::Detection::AutoConnector</name>
    <message>
        <source>probing %1…</source>
        <translation>memeriksa %1…</translation>
    </message>
    <message>
        <source>port %1 appeared — starting bank probe</source>
        <translation>port %1 muncul — mulai memeriksa bank</translation>
    </message>
    <message>
        <source>failed to open %1</source>
        <translation>gagal membuka %1</translation>
    </message>
    <message>
        <source>no bank identified on %1</source>
        <translation>tidak ada bank yang dikenali di %1</translation>
    </message>
    <message>
        <source>bank identified on %1: %2</source>
        <translation>bank dikenali di %1: %2</translation>
    </message>
    <message>
        <source>port %1 disappeared</source>
        <translation>port %1 hilang</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>CV. Delvantra</source>
        <translation>CV. Delvantra</translation>
    </message>
    <message>
        <source>Venmira Satu</source>
        <translation>Venmira Satu</translation>
    </message>
    <message>
        <source>Barang dibeli tidak dapat ditukar</source>
        <translation>Barang dibeli tidak dapat ditukar</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unknown</translation>
    </message>
    <message>
        <source>Setoran Kasir</source>
        <translation>Setoran Kasir</translation>
    </message>
    <message>
        <source>Tanggal</source>
        <translation>Tanggal</translation>
    </message>
    <message>
        <source>Versi</source>
        <translation>Versi</translation>
    </message>
    <message>
        <source>Kasir</source>
        <translation>Kasir</translation>
    </message>
    <message>
        <source>Station</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>Penjualan :</source>
        <translation>Penjualan :</translation>
    </message>
    <message>
        <source>Total Penjualan</source>
        <translation>Total Penjualan</translation>
    </message>
    <message>
        <source>Total Voucher</source>
        <translation>Total Voucher</translation>
    </message>
    <message>
        <source>Total Parkir :</source>
        <translation>Total Parkir :</translation>
    </message>
    <message>
        <source>- %1</source>
        <translation>- %1</translation>
    </message>
    <message>
        <source>Payment Bank :</source>
        <translation>Payment Bank :</translation>
    </message>
    <message>
        <source>Cash</source>
        <translation>Cash</translation>
    </message>
    <message>
        <source>Total Payment</source>
        <translation>Total Payment</translation>
    </message>
    <message>
        <source>Tunai</source>
        <translation>Tunai</translation>
    </message>
    <message>
        <source>VOUCHER BELANJA</source>
        <translation>VOUCHER BELANJA</translation>
    </message>
    <message>
        <source>Member : %1</source>
        <translation>Member : %1</translation>
    </message>
    <message>
        <source>Nilai  : Rp %1</source>
        <translation>Nilai  : Rp %1</translation>
    </message>
    <message>
        <source>Kode   : %1</source>
        <translation>Kode   : %1</translation>
    </message>
    <message>
        <source>Sisa point: %1</source>
        <translation>Sisa point: %1</translation>
    </message>
    <message>
        <source>HADIAH MEMBER</source>
        <translation>HADIAH MEMBER</translation>
    </message>
    <message>
        <source>No     : %1</source>
        <translation>No     : %1</translation>
    </message>
    <message>
        <source>Hadiah : %1 x%2</source>
        <translation>Hadiah : %1 x%2</translation>
    </message>
    <message>
        <source>Point  : -%1</source>
        <translation>Point  : -%1</translation>
    </message>
    <message>
        <source>Undian : %1</source>
        <translation>Undian : %1</translation>
    </message>
    <message>
        <source>Nomor undian:</source>
        <translation>Nomor undian:</translation>
    </message>
    <message>
        <source>KUPON UNDIAN</source>
        <translation>KUPON UNDIAN</translation>
    </message>
</context>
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
        <source>Secure connection refused: the server&apos;s certificate is not issued by a trusted authority.</source>
        <translation>Koneksi aman ditolak: sertifikat server tidak diterbitkan oleh otoritas yang dipercaya.</translation>
    </message>
    <message>
        <source>Secure connection refused: the server&apos;s certificate is made out to another name than the server address.</source>
        <translation>Koneksi aman ditolak: sertifikat server dibuat untuk nama lain, bukan untuk alamat server ini.</translation>
    </message>
    <message>
        <source>Secure connection refused: the server&apos;s certificate has expired.</source>
        <translation>Koneksi aman ditolak: sertifikat server sudah kedaluwarsa.</translation>
    </message>
    <message>
        <source>Secure connection refused: the server&apos;s certificate is not valid yet (check this computer&apos;s date and time).</source>
        <translation>Koneksi aman ditolak: sertifikat server belum berlaku (periksa tanggal dan jam komputer ini).</translation>
    </message>
    <message>
        <source>Secure connection refused: the server&apos;s certificate is not valid.</source>
        <translation>Koneksi aman ditolak: sertifikat server tidak sah.</translation>
    </message>
    <message>
        <source>The secure connection (TLS) to the server failed.</source>
        <translation>Koneksi aman (TLS) ke server gagal.</translation>
    </message>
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
        <translation>Waktu tunggu habis: server tidak menjawab</translation>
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
    <name>Tillora::Services::Auth::ManagerVerificationService</name>
    <message>
        <source>Service not available</source>
        <translation>Layanan tidak tersedia</translation>
    </message>
    <message>
        <source>Username and password are required</source>
        <translation>Nama pengguna dan kata sandi wajib diisi</translation>
    </message>
    <message>
        <source>Manager verification not confirmed</source>
        <translation>Verifikasi manager tidak dikonfirmasi</translation>
    </message>
    <message>
        <source>Manager verification failed</source>
        <translation>Verifikasi manager gagal</translation>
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
    <name>Tillora::Services::Cashier::EdcService</name>
    <message>
        <source>Failed to connect to %1</source>
        <translation>Gagal terhubung ke %1</translation>
    </message>
    <message>
        <source>EDC Declined: %1 - %2</source>
        <translation>EDC Menolak: %1 - %2</translation>
    </message>
    <message>
        <source> — outcome unknown: check the EDC&apos;s last transaction before charging again</source>
        <translation> — hasil tidak diketahui: cek transaksi terakhir di EDC sebelum menagih lagi</translation>
    </message>
    <message>
        <source>EDC is busy with another request</source>
        <translation>EDC sedang melayani permintaan lain</translation>
    </message>
    <message>
        <source>Previous payment on %1 has an unknown outcome: check the EDC before charging again</source>
        <translation>Pembayaran sebelumnya di %1 belum jelas hasilnya: cek EDC sebelum menagih lagi</translation>
    </message>
    <message>
        <source>No EDC terminal configured for payment method: %1</source>
        <translation>Tidak ada terminal EDC untuk metode pembayaran: %1</translation>
    </message>
    <message>
        <source>Invalid amount: %1</source>
        <translation>Jumlah tidak valid: %1</translation>
    </message>
    <message>
        <source>EDC profile not found: %1</source>
        <translation>Profil EDC tidak ditemukan: %1</translation>
    </message>
    <message>
        <source>Failed to connect to EDC: %1</source>
        <translation>Gagal terhubung ke EDC: %1</translation>
    </message>
    <message>
        <source>Unknown bank: %1</source>
        <translation>Bank tidak dikenal: %1</translation>
    </message>
    <message>
        <source>Inquiry QRIS belum ter-wire untuk bank &apos;%1&apos; (EDC profile mungkin tidak terdeteksi). Konfirmasi pembayaran customer via aplikasi bank manual.</source>
        <translation>Inquiry QRIS belum ter-wire untuk bank &apos;%1&apos; (EDC profile mungkin tidak terdeteksi). Konfirmasi pembayaran customer via aplikasi bank manual.</translation>
    </message>
    <message>
        <source>Inquiry QRIS membutuhkan Reference Number dari transaksi QRIS sebelumnya</source>
        <translation>Inquiry QRIS membutuhkan Reference Number dari transaksi QRIS sebelumnya</translation>
    </message>
    <message>
        <source>EDC profile not found</source>
        <translation>Profil EDC tidak ditemukan</translation>
    </message>
    <message>
        <source>Settlement not supported for %1</source>
        <translation>Settlement tidak didukung untuk %1</translation>
    </message>
    <message>
        <source>Check Paper is only supported on Mandiri EDC terminals</source>
        <translation>Cek Kertas hanya tersedia di terminal EDC Mandiri</translation>
    </message>
    <message>
        <source>Auto-detect: failed to open %1</source>
        <translation>Deteksi otomatis: gagal membuka %1</translation>
    </message>
    <message>
        <source>Auto-detect failed: no bank responded to echo</source>
        <translation>Deteksi otomatis gagal: tidak ada bank yang menjawab echo</translation>
    </message>
    <message>
        <source>EDC bank not confirmed: set the bank of %1 in its profile</source>
        <translation>Bank EDC belum dipastikan: atur bank %1 di profilnya</translation>
    </message>
    <message>
        <source>EDC unplugged (%1)</source>
        <translation>EDC dicabut (%1)</translation>
    </message>
    <message>
        <source>EDC detected on %1 — ready to connect</source>
        <translation>EDC terdeteksi di %1 — siap dihubungkan</translation>
    </message>
    <message>
        <source>Auto: %1 (detecting…)</source>
        <translation>Otomatis: %1 (mendeteksi…)</translation>
    </message>
    <message>
        <source>[DISCOVER] probing %1…</source>
        <translation>[DISCOVER] memeriksa %1…</translation>
    </message>
    <message>
        <source>Auto-discovery: failed to open %1</source>
        <translation>Penemuan otomatis: gagal membuka %1</translation>
    </message>
    <message>
        <source>[DISCOVER %1] probing %2…</source>
        <translation>[DISCOVER %1] memeriksa %2…</translation>
    </message>
    <message>
        <source>Auto-discovery: no bank responded on %1</source>
        <translation>Penemuan otomatis: tidak ada bank yang menjawab di %1</translation>
    </message>
    <message>
        <source>[DISCOVER] auto-enabled EDC integration (first successful discovery on %1)</source>
        <translation>[DISCOVER] integrasi EDC diaktifkan otomatis (penemuan pertama berhasil di %1)</translation>
    </message>
    <message>
        <source>Auto: %1 on %2</source>
        <translation>Otomatis: %1 di %2</translation>
    </message>
    <message>
        <source>[DISCOVER] %1 identified as %2</source>
        <translation>[DISCOVER] %1 dikenali sebagai %2</translation>
    </message>
    <message>
        <source>Private key tidak terbaca: %1</source>
        <translation>Private key tidak terbaca: %1</translation>
    </message>
    <message>
        <source>Registrasi POS…</source>
        <translation>Registrasi POS…</translation>
    </message>
    <message>
        <source>Koneksi terputus — reconnect otomatis</source>
        <translation>Koneksi terputus — reconnect otomatis</translation>
    </message>
    <message>
        <source>Menghubungkan…</source>
        <translation>Menghubungkan…</translation>
    </message>
    <message>
        <source>EDC BRI wireless belum terhubung — menunggu koneksi vendor</source>
        <translation>EDC BRI wireless belum terhubung — menunggu koneksi vendor</translation>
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
    <name>Tillora::Services::Cashier::ProductApiService</name>
    <message>
        <source>Produk tidak tersedia untuk dijual via POS. Hubungi admin kalau ini seharusnya valid.</source>
        <translation>Produk tidak tersedia untuk dijual via POS. Hubungi admin kalau ini seharusnya valid.</translation>
    </message>
    <message>
        <source>Jawaban server tidak berisi data barang.</source>
        <translation>Jawaban server tidak berisi data barang.</translation>
    </message>
    <message>
        <source>Jawaban server untuk %1 berisi barang lain: %2 %3.</source>
        <translation>Jawaban server untuk %1 berisi barang lain: %2 %3.</translation>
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
    <name>Tillora::Services::Print::CustomerDisplayService</name>
    <message>
        <source>Sending to display...</source>
        <translation>Mengirim ke layar pelanggan...</translation>
    </message>
    <message>
        <source>Failed to send data to display</source>
        <translation>Gagal mengirim data ke layar pelanggan</translation>
    </message>
    <message>
        <source>Testing display...</source>
        <translation>Menguji layar pelanggan...</translation>
    </message>
    <message>
        <source>Displaying welcome message...</source>
        <translation>Menampilkan pesan selamat datang...</translation>
    </message>
    <message>
        <source>Failed to open serial port: %1</source>
        <translation>Gagal membuka port serial: %1</translation>
    </message>
    <message>
        <source>Failed to write data to display</source>
        <translation>Gagal menulis data ke layar pelanggan</translation>
    </message>
</context>
<context>
    <name>Tillora::Services::Print::PrintService</name>
    <message>
        <source>Preparing test print...</source>
        <translation>Menyiapkan cetak uji...</translation>
    </message>
    <message>
        <source>Receipt printer not configured</source>
        <translation>Printer struk belum diatur</translation>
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
        <source>No: %1</source>
        <translation>No: %1</translation>
    </message>
    <message>
        <source>Waktu: %1</source>
        <translation>Waktu: %1</translation>
    </message>
    <message>
        <source>Jumlah: Rp %1</source>
        <translation>Jumlah: Rp %1</translation>
    </message>
    <message>
        <source>Keterangan: %1</source>
        <translation>Keterangan: %1</translation>
    </message>
    <message>
        <source>Terima kasih</source>
        <translation>Terima kasih</translation>
    </message>
    <message>
        <source>Failed to send data to printer</source>
        <translation>Gagal mengirim data ke printer</translation>
    </message>
    <message>
        <source>Sending to printer...</source>
        <translation>Mengirim ke printer...</translation>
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
    <message>
        <source>Venmira Parkir</source>
        <translation>Venmira Parkir</translation>
    </message>
    <message>
        <source>No. Transaksi: %1</source>
        <translation>No. Transaksi: %1</translation>
    </message>
    <message>
        <source>Tanggal : </source>
        <translation>Tanggal : </translation>
    </message>
    <message>
        <source>KLAIM BONUS PROMOSI</source>
        <translation>KLAIM BONUS PROMOSI</translation>
    </message>
    <message>
        <source>Tanggal      : </source>
        <translation>Tanggal      : </translation>
    </message>
    <message>
        <source>Produk Bonus:</source>
        <translation>Produk Bonus:</translation>
    </message>
    <message>
        <source>- %1 x %2</source>
        <translation>- %1 x %2</translation>
    </message>
    <message>
        <source>Tunjukkan struk ini di</source>
        <translation>Tunjukkan struk ini di</translation>
    </message>
    <message>
        <source>Customer Service untuk</source>
        <translation>Customer Service untuk</translation>
    </message>
    <message>
        <source>klaim produk bonus Anda</source>
        <translation>klaim produk bonus Anda</translation>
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
    <message>
        <source>API client not available.</source>
        <translation>API client tidak tersedia.</translation>
    </message>
    <message>
        <source>Invalid cash movement type.</source>
        <translation>Jenis pergerakan kas tidak valid.</translation>
    </message>
    <message>
        <source>Amount must be greater than 0.</source>
        <translation>Jumlah harus lebih dari 0.</translation>
    </message>
    <message>
        <source>Setoran Kasir</source>
        <translation>Setoran Kasir</translation>
    </message>
</context>
<context>
    <name>Tillora::UI::Dialogs::UpdateOfferBox</name>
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
    <name>Tillora::UI::Dialogs::CashCountDialog</name>
    <message>
        <source>Cash Count Helper</source>
        <translation>Bantuan Hitung Kas</translation>
    </message>
    <message>
        <source>Cash Denominations</source>
        <translation>Pecahan Uang</translation>
    </message>
    <message>
        <source>Other Amount</source>
        <translation>Jumlah Lain</translation>
    </message>
    <message>
        <source>Total: Rp 0</source>
        <translation>Total: Rp 0</translation>
    </message>
    <message>
        <source>Cancel (Esc)</source>
        <translation>Batal (Esc)</translation>
    </message>
    <message>
        <source>Use This Amount (Enter)</source>
        <translation>Pakai Jumlah Ini (Enter)</translation>
    </message>
    <message>
        <source>Expected Closing Balance: %1</source>
        <translation>Saldo Penutupan Seharusnya: %1</translation>
    </message>
    <message>
        <source>Total: %1</source>
        <translation>Total: %1</translation>
    </message>
    <message>
        <source>Difference: %1</source>
        <translation>Selisih: %1</translation>
    </message>
    <message>
        <source> pcs</source>
        <translation> lembar</translation>
    </message>
    <message>
        <source>%1 is more than this field takes (at most %2).</source>
        <translation>%1 melebihi batas kolom ini (paling banyak %2).</translation>
    </message>
    <message>
        <source>Jumlah Tidak Valid</source>
        <translation>Jumlah Tidak Valid</translation>
    </message>
    <message>
        <source>Total: -</source>
        <translation>Total: -</translation>
    </message>
</context>
<context>
    <name>Tillora::UI::Dialogs::CashMovementDialog</name>
    <message>
        <source>%1
Hasilnya belum diketahui: server mungkin sudah mencatatnya. Kirim lagi akan memeriksa dulu, tidak mencatat dua kali.</source>
        <translation>%1
Hasilnya belum diketahui: server mungkin sudah mencatatnya. Kirim lagi akan memeriksa dulu, tidak mencatat dua kali.</translation>
    </message>
    <message>
        <source>Setoran Kasir</source>
        <translation>Setoran Kasir</translation>
    </message>
    <message>
        <source>Pengeluaran Kas</source>
        <translation>Pengeluaran Kas</translation>
    </message>
    <message>
        <source>Cash In</source>
        <translation>Kas Masuk</translation>
    </message>
    <message>
        <source>Cash Out</source>
        <translation>Kas Keluar</translation>
    </message>
    <message>
        <source>Tambah dana ke kasir dan simpan keterangan.</source>
        <translation>Tambah dana ke kasir dan simpan keterangan.</translation>
    </message>
    <message>
        <source>Keluarkan dana dari kasir dan simpan keterangan.</source>
        <translation>Keluarkan dana dari kasir dan simpan keterangan.</translation>
    </message>
    <message>
        <source>Jumlah</source>
        <translation>Jumlah</translation>
    </message>
    <message>
        <source>Keterangan</source>
        <translation>Keterangan</translation>
    </message>
    <message>
        <source>Contoh: Setoran awal shift</source>
        <translation>Contoh: Setoran awal shift</translation>
    </message>
    <message>
        <source>Contoh: Pengeluaran operasional</source>
        <translation>Contoh: Pengeluaran operasional</translation>
    </message>
    <message>
        <source>Cancel (Esc)</source>
        <translation>Batal (Esc)</translation>
    </message>
    <message>
        <source>Jumlah harus lebih besar dari 0</source>
        <translation>Jumlah harus lebih besar dari 0</translation>
    </message>
    <message>
        <source>Cash movement sebelumnya belum terjawab dan belum bisa diperiksa (%1). Coba lagi.</source>
        <translation>Cash movement sebelumnya belum terjawab dan belum bisa diperiksa (%1). Coba lagi.</translation>
    </message>
    <message>
        <source>Gagal membuat cash movement</source>
        <translation>Gagal membuat cash movement</translation>
    </message>
    <message>
        <source>Kas Masuk</source>
        <translation>Kas Masuk</translation>
    </message>
    <message>
        <source>Kas Keluar</source>
        <translation>Kas Keluar</translation>
    </message>
    <message>
        <source>Success</source>
        <translation>Berhasil</translation>
    </message>
    <message>
        <source>Cash %1 successful
Receipt: %2</source>
        <translation>Kas %1 berhasil
Struk: %2</translation>
    </message>
    <message>
        <source>In</source>
        <translation>Masuk</translation>
    </message>
    <message>
        <source>Out</source>
        <translation>Keluar</translation>
    </message>
</context>
<context>
    <name>Tillora::UI::Dialogs::ConfigDialog</name>
    <message>
        <source>Backend Configuration</source>
        <translation>Konfigurasi Backend</translation>
    </message>
    <message>
        <source>Invalid URL format</source>
        <translation>Format URL tidak valid</translation>
    </message>
    <message>
        <source>Enter the port in the Port field, not in the URL</source>
        <translation>Isi port di kolom Port, bukan di URL</translation>
    </message>
    <message>
        <source>Invalid port number</source>
        <translation>Nomor port tidak valid</translation>
    </message>
    <message>
        <source>Connection failed: Cannot reach server. Please check:
• URL and port are correct
• Server is running
• Firewall is not blocking the connection</source>
        <translation>Koneksi gagal: Server tidak dapat dihubungi. Periksa:
• URL dan port sudah benar
• Server sedang berjalan
• Firewall tidak memblokir koneksi</translation>
    </message>
    <message>
        <source>Authentication failed: Invalid or missing API key. Please check your API key.</source>
        <translation>Autentikasi gagal: API key tidak valid atau kosong. Periksa API key Anda.</translation>
    </message>
    <message>
        <source>[OK] Connection successful! Server is reachable and API key is valid (HTTP %1)</source>
        <translation>[OK] Koneksi berhasil! Server dapat dihubungi dan API key valid (HTTP %1)</translation>
    </message>
    <message>
        <source>Access forbidden: API key may not have required permissions.</source>
        <translation>Akses ditolak: API key mungkin tidak memiliki izin yang diperlukan.</translation>
    </message>
    <message>
        <source>[OK] Connection successful! Server is reachable (HTTP %1)</source>
        <translation>[OK] Koneksi berhasil! Server dapat dihubungi (HTTP %1)</translation>
    </message>
    <message>
        <source>[OK] Server is reachable (HTTP %1)</source>
        <translation>[OK] Server dapat dihubungi (HTTP %1)</translation>
    </message>
    <message>
        <source>Settings saved successfully!</source>
        <translation>Pengaturan berhasil disimpan!</translation>
    </message>
    <message>
        <source>Connection test failed due to an unexpected error.</source>
        <translation>Tes koneksi gagal karena kesalahan tak terduga.</translation>
    </message>
</context>
<context>
    <name>Tillora::UI::Dialogs::LoginDialog</name>
    <message>
        <source>Login - Tillora</source>
        <translation>Masuk - Tillora</translation>
    </message>
    <message>
        <source>Invalid 2FA Token</source>
        <translation>Token 2FA tidak valid</translation>
    </message>
    <message>
        <source>Invalid 2FA Code</source>
        <translation>Kode 2FA tidak valid</translation>
    </message>
    <message>
        <source>Backend configuration</source>
        <translation>Konfigurasi backend</translation>
    </message>
</context>
<context>
    <name>Tillora::UI::Dialogs::LoyaltyRewardsDialog</name>
    <message>
        <source>Redeem Loyalty Points</source>
        <translation>Tukar Poin Loyalti</translation>
    </message>
    <message>
        <source>Available Rewards</source>
        <translation>Hadiah Tersedia</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Memuat...</translation>
    </message>
    <message>
        <source>Cancel (Esc)</source>
        <translation>Batal (Esc)</translation>
    </message>
    <message>
        <source>Redeem Reward (Enter)</source>
        <translation>Tukar Hadiah (Enter)</translation>
    </message>
    <message>
        <source>Your Points: %1 - %2</source>
        <translation>Poin Anda: %1 - %2</translation>
    </message>
    <message>
        <source>No rewards available for this program</source>
        <translation>Tidak ada hadiah untuk program ini</translation>
    </message>
    <message>
        <source>Not enough points (need %1)</source>
        <translation>Poin tidak cukup (perlu %1)</translation>
    </message>
    <message>
        <source>Reward</source>
        <translation>Hadiah</translation>
    </message>
    <message>
        <source>Discount: %1</source>
        <translation>Diskon: %1</translation>
    </message>
</context>
<context>
    <name>Tillora::UI::Dialogs::ManagerApprovalDialog</name>
    <message>
        <source>Manager Approval Required</source>
        <translation>Persetujuan Manajer Diperlukan</translation>
    </message>
    <message>
        <source>Reason:</source>
        <translation>Alasan:</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>Nama Pengguna</translation>
    </message>
    <message>
        <source>Enter manager username</source>
        <translation>Masukkan nama pengguna manajer</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Kata Sandi</translation>
    </message>
    <message>
        <source>Enter manager password</source>
        <translation>Masukkan kata sandi manajer</translation>
    </message>
    <message>
        <source>Cancel (Esc)</source>
        <translation>Batal (Esc)</translation>
    </message>
    <message>
        <source>Approve (Enter)</source>
        <translation>Setujui (Enter)</translation>
    </message>
    <message>
        <source>Username is required</source>
        <translation>Nama pengguna wajib diisi</translation>
    </message>
    <message>
        <source>Password is required</source>
        <translation>Kata sandi wajib diisi</translation>
    </message>
    <message>
        <source>Verifying...</source>
        <translation>Memverifikasi...</translation>
    </message>
    <message>
        <source>Approve</source>
        <translation>Setujui</translation>
    </message>
</context>
<context>
    <name>Tillora::UI::Dialogs::MemberRedeemDialog</name>
    <message>
        <source>Hasil Redeem Belum Diketahui</source>
        <translation>Hasil Redeem Belum Diketahui</translation>
    </message>
    <message>
        <source>Server tidak memberi jawaban yang jelas (%1), jadi redeem ini mungkin sudah tercatat dan point member mungkin sudah terpakai.
Redeem dikunci di jendela ini: periksa riwayat redeem member sebelum mencoba lagi.</source>
        <translation>Server tidak memberi jawaban yang jelas (%1), jadi redeem ini mungkin sudah tercatat dan point member mungkin sudah terpakai.
Redeem dikunci di jendela ini: periksa riwayat redeem member sebelum mencoba lagi.</translation>
    </message>
    <message>
        <source>Redeem Point Member</source>
        <translation>Redeem Point Member</translation>
    </message>
    <message>
        <source>Member: %1 (%2)</source>
        <translation>Member: %1 (%2)</translation>
    </message>
    <message>
        <source>Tukar point jadi voucher belanja. 1 point = Rp 1.
Point member berkurang sebesar nilai voucher.</source>
        <translation>Tukar point jadi voucher belanja. 1 point = Rp 1.
Point member berkurang sebesar nilai voucher.</translation>
    </message>
    <message>
        <source>Nilai voucher (Rp):</source>
        <translation>Nilai voucher (Rp):</translation>
    </message>
    <message>
        <source>Redeem Voucher</source>
        <translation>Redeem Voucher</translation>
    </message>
    <message>
        <source>Voucher Belanja</source>
        <translation>Voucher Belanja</translation>
    </message>
    <message>
        <source>Hadiah Product</source>
        <translation>Hadiah Product</translation>
    </message>
    <message>
        <source>Product Hadiah</source>
        <translation>Product Hadiah</translation>
    </message>
    <message>
        <source>Point</source>
        <translation>Point</translation>
    </message>
    <message>
        <source>Sisa</source>
        <translation>Sisa</translation>
    </message>
    <message>
        <source>Qty:</source>
        <translation>Qty:</translation>
    </message>
    <message>
        <source>Redeem Hadiah</source>
        <translation>Redeem Hadiah</translation>
    </message>
    <message>
        <source>Kupon Undian</source>
        <translation>Kupon Undian</translation>
    </message>
    <message>
        <source>Nama Undian</source>
        <translation>Nama Undian</translation>
    </message>
    <message>
        <source>Point / Kupon</source>
        <translation>Point / Kupon</translation>
    </message>
    <message>
        <source>Berlaku s/d</source>
        <translation>Berlaku s/d</translation>
    </message>
    <message>
        <source>Qty kupon:</source>
        <translation>Qty kupon:</translation>
    </message>
    <message>
        <source>Redeem Kupon</source>
        <translation>Redeem Kupon</translation>
    </message>
    <message>
        <source>Tutup (Esc)</source>
        <translation>Tutup (Esc)</translation>
    </message>
    <message>
        <source>Saldo Point: %1</source>
        <translation>Saldo Point: %1</translation>
    </message>
    <message>
        <source>Gagal memuat katalog redeem: %1</source>
        <translation>Gagal memuat katalog redeem: %1</translation>
    </message>
    <message>
        <source>%1 hadiah, %2 undian tersedia</source>
        <translation>%1 hadiah, %2 undian tersedia</translation>
    </message>
    <message>
        <source>Point Tidak Cukup</source>
        <translation>Point Tidak Cukup</translation>
    </message>
    <message>
        <source>Saldo point %1, dibutuhkan %2.</source>
        <translation>Saldo point %1, dibutuhkan %2.</translation>
    </message>
    <message>
        <source>Konfirmasi Redeem</source>
        <translation>Konfirmasi Redeem</translation>
    </message>
    <message>
        <source>%1
Total pengurang point: %2
Lanjutkan?</source>
        <translation>%1
Total pengurang point: %2
Lanjutkan?</translation>
    </message>
    <message>
        <source>Redeem Gagal</source>
        <translation>Redeem Gagal</translation>
    </message>
    <message>
        <source>Saldo point tidak bisa dimuat ulang: %1. Periksa redeem terakhir sebelum mencoba lagi.</source>
        <translation>Saldo point tidak bisa dimuat ulang: %1. Periksa redeem terakhir sebelum mencoba lagi.</translation>
    </message>
    <message>
        <source>Periksa Redeem</source>
        <translation>Periksa Redeem</translation>
    </message>
    <message>
        <source>Saldo point member turun dari %1 menjadi %2.
Point mungkin sudah terpakai untuk redeem tadi. Periksa dulu sebelum mencoba lagi.</source>
        <translation>Saldo point member turun dari %1 menjadi %2.
Point mungkin sudah terpakai untuk redeem tadi. Periksa dulu sebelum mencoba lagi.</translation>
    </message>
    <message>
        <source>Redeem voucher belanja Rp %1</source>
        <translation>Redeem voucher belanja Rp %1</translation>
    </message>
    <message>
        <source>Redeem Berhasil</source>
        <translation>Redeem Berhasil</translation>
    </message>
    <message>
        <source>Voucher %1 senilai Rp %2 dibuat.
Sisa point: %3</source>
        <translation>Voucher %1 senilai Rp %2 dibuat.
Sisa point: %3</translation>
    </message>
    <message>
        <source>Pilih Hadiah</source>
        <translation>Pilih Hadiah</translation>
    </message>
    <message>
        <source>Pilih hadiah dulu.</source>
        <translation>Pilih hadiah dulu.</translation>
    </message>
    <message>
        <source>Redeem hadiah %1 x%2</source>
        <translation>Redeem hadiah %1 x%2</translation>
    </message>
    <message>
        <source>Hadiah %1 x%2 berhasil ditukar.
Sisa point: %3</source>
        <translation>Hadiah %1 x%2 berhasil ditukar.
Sisa point: %3</translation>
    </message>
    <message>
        <source>Pilih Undian</source>
        <translation>Pilih Undian</translation>
    </message>
    <message>
        <source>Pilih undian dulu.</source>
        <translation>Pilih undian dulu.</translation>
    </message>
    <message>
        <source>Redeem %1 kupon undian %2</source>
        <translation>Redeem %1 kupon undian %2</translation>
    </message>
    <message>
        <source>%1 kupon undian %2 dibuat:
%3
Sisa point: %4</source>
        <translation>%1 kupon undian %2 dibuat:
%3
Sisa point: %4</translation>
    </message>
</context>
<context>
    <name>Tillora::UI::Dialogs::SessionCloseDialog</name>
    <message>
        <source>Hasil tutup sesi tidak diketahui: tidak ada jawaban yang terbaca dari server (%1). Sesi diperiksa ulang ke server; kalau sudah tertutup, struk setoran dicetak.</source>
        <translation>Hasil tutup sesi tidak diketahui: tidak ada jawaban yang terbaca dari server (%1). Sesi diperiksa ulang ke server; kalau sudah tertutup, struk setoran dicetak.</translation>
    </message>
    <message>
        <source>Sesi masih terbuka di server saat ini. Tutup sesi dapat dicoba lagi.</source>
        <translation>Sesi masih terbuka di server saat ini. Tutup sesi dapat dicoba lagi.</translation>
    </message>
    <message>
        <source>Angka di bawah adalah angka saat login: sesi tidak dapat dibaca ulang dari server (%1).</source>
        <translation>Angka di bawah adalah angka saat login: sesi tidak dapat dibaca ulang dari server (%1).</translation>
    </message>
    <message>
        <source>Invalid Session</source>
        <translation>Sesi Tidak Valid</translation>
    </message>
    <message>
        <source>No active session to close.</source>
        <translation>Tidak ada sesi aktif untuk ditutup.</translation>
    </message>
    <message>
        <source>Close Session</source>
        <translation>Tutup Sesi</translation>
    </message>
    <message>
        <source>CLOSE SESSION</source>
        <translation>TUTUP SESI</translation>
    </message>
    <message>
        <source>Session ID:</source>
        <translation>ID Sesi:</translation>
    </message>
    <message>
        <source>Machine:</source>
        <translation>Mesin:</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Tidak diketahui</translation>
    </message>
    <message>
        <source>Cashier:</source>
        <translation>Kasir:</translation>
    </message>
    <message>
        <source>Opened At:</source>
        <translation>Dibuka:</translation>
    </message>
    <message>
        <source>Opening Balance:</source>
        <translation>Saldo Awal:</translation>
    </message>
    <message>
        <source>Non-Cash Payments</source>
        <translation>Pembayaran Non-Tunai</translation>
    </message>
    <message>
        <source>Closing Balance</source>
        <translation>Saldo Penutupan</translation>
    </message>
    <message>
        <source>Cash Count (F2)</source>
        <translation>Hitung Kas (F2)</translation>
    </message>
    <message>
        <source>Notes (optional)</source>
        <translation>Catatan (opsional)</translation>
    </message>
    <message>
        <source>Enter closing notes...</source>
        <translation>Tulis catatan penutupan...</translation>
    </message>
    <message>
        <source>Cancel (Esc)</source>
        <translation>Batal (Esc)</translation>
    </message>
    <message>
        <source>Cetak Ulang Struk</source>
        <translation>Cetak Ulang Struk</translation>
    </message>
    <message>
        <source>Close Session (Enter)</source>
        <translation>Tutup Sesi (Enter)</translation>
    </message>
    <message>
        <source>Closing balance must be greater than or equal to 0.</source>
        <translation>Saldo penutupan harus lebih besar atau sama dengan 0.</translation>
    </message>
    <message>
        <source>Kas Kosong?</source>
        <translation>Kas Kosong?</translation>
    </message>
    <message>
        <source>&lt;p style=&apos;color:#B71C1C; font-weight:bold; font-size:15px;&apos;&gt;CLOSING BALANCE = Rp 0&lt;/p&gt;&lt;p&gt;Anda belum mengisi jumlah kas, atau kas fisik memang kosong.&lt;/p&gt;&lt;p&gt;Hitung semua uang di laci (termasuk modal) dan input jumlahnya sebelum tutup sesi.&lt;/p&gt;&lt;p style=&apos;color:#B71C1C; font-weight:bold;&apos;&gt;Yakin laci benar-benar KOSONG (Rp 0)?&lt;/p&gt;</source>
        <translation>&lt;p style=&apos;color:#B71C1C; font-weight:bold; font-size:15px;&apos;&gt;CLOSING BALANCE = Rp 0&lt;/p&gt;&lt;p&gt;Anda belum mengisi jumlah kas, atau kas fisik memang kosong.&lt;/p&gt;&lt;p&gt;Hitung semua uang di laci (termasuk modal) dan input jumlahnya sebelum tutup sesi.&lt;/p&gt;&lt;p style=&apos;color:#B71C1C; font-weight:bold;&apos;&gt;Yakin laci benar-benar KOSONG (Rp 0)?&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Balance Tidak Wajar</source>
        <translation>Balance Tidak Wajar</translation>
    </message>
    <message>
        <source>Tutup sesi kasir</source>
        <translation>Tutup sesi kasir</translation>
    </message>
    <message>
        <source>Diperlukan persetujuan manager untuk menutup sesi.</source>
        <translation>Diperlukan persetujuan manager untuk menutup sesi.</translation>
    </message>
    <message>
        <source>Tidak Bisa Tutup Session</source>
        <translation>Tidak Bisa Tutup Session</translation>
    </message>
    <message>
        <source>Odoo masih punya %1 order draft/canceled di session ini. Tutup session sekarang akan bikin cash register ditulis berulang dan diff menumpuk.

Order bermasalah:
%2

Buka Odoo → Point of Sale → cari session ini, validate / cancel orders di atas, baru tutup session.</source>
        <translation>Odoo masih punya %1 order draft/canceled di session ini. Tutup session sekarang akan bikin cash register ditulis berulang dan diff menumpuk.

Order bermasalah:
%2

Buka Odoo → Point of Sale → cari session ini, validate / cancel orders di atas, baru tutup session.</translation>
    </message>
    <message>
        <source>Session berhasil ditutup, tetapi struk gagal dicetak. Periksa printer lalu tekan Cetak Ulang Struk.</source>
        <translation>Session berhasil ditutup, tetapi struk gagal dicetak. Periksa printer lalu tekan Cetak Ulang Struk.</translation>
    </message>
    <message>
        <source>Session sudah tertutup dan setoran tercatat. Struk setoran dicetak.</source>
        <translation>Session sudah tertutup dan setoran tercatat. Struk setoran dicetak.</translation>
    </message>
    <message>
        <source>Session sudah tertutup dan setoran tercatat, tetapi struk gagal dicetak. Periksa printer lalu tekan Cetak Ulang Struk.</source>
        <translation>Session sudah tertutup dan setoran tercatat, tetapi struk gagal dicetak. Periksa printer lalu tekan Cetak Ulang Struk.</translation>
    </message>
    <message>
        <source>Selesai (Enter)</source>
        <translation>Selesai (Enter)</translation>
    </message>
    <message>
        <source>Tidak ada data session untuk dicetak.</source>
        <translation>Tidak ada data session untuk dicetak.</translation>
    </message>
    <message>
        <source>Struk setoran dicetak ulang.</source>
        <translation>Struk setoran dicetak ulang.</translation>
    </message>
    <message>
        <source>Gagal mencetak struk. Periksa printer lalu coba lagi.</source>
        <translation>Gagal mencetak struk. Periksa printer lalu coba lagi.</translation>
    </message>
</context>
<context>
    <name>Tillora::UI::Dialogs::SettingsDialog</name>
    <message>
        <source>Settings</source>
        <translation>Pengaturan</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Tutup</translation>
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
        <source>apt-get gagal (exit code %1):
%2

Lihat detail untuk pesan apt.</source>
        <translation>apt-get gagal (exit code %1):
%2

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
    <name>Tillora::UI::Dialogs::VoucherInputDialog</name>
    <message>
        <source>Enter Voucher Code</source>
        <translation>Masukkan Kode Voucher</translation>
    </message>
    <message>
        <source>Enter or scan voucher code:</source>
        <translation>Masukkan atau scan kode voucher:</translation>
    </message>
    <message>
        <source>Voucher code</source>
        <translation>Kode voucher</translation>
    </message>
    <message>
        <source>Cancel (Esc)</source>
        <translation>Batal (Esc)</translation>
    </message>
    <message>
        <source>OK (Enter)</source>
        <translation>OK (Enter)</translation>
    </message>
</context>
<context>
    <name>Tillora::UI::Widgets::BriWirelessPairDialog</name>
    <message>
        <source>Pairing EDC BRI Wireless</source>
        <translation>Pairing EDC BRI Wireless</translation>
    </message>
    <message>
        <source>1. Aktifkan mode pairing di device EDC (menu Pair Device).</source>
        <translation>1. Aktifkan mode pairing di device EDC (menu Pair Device).</translation>
    </message>
    <message>
        <source>2. EDC menampilkan 6-digit pairing code (berlaku 60 detik).</source>
        <translation>2. EDC menampilkan 6-digit pairing code (berlaku 60 detik).</translation>
    </message>
    <message>
        <source>3. Masukkan code di bawah lalu klik Pair.</source>
        <translation>3. Masukkan code di bawah lalu klik Pair.</translation>
    </message>
    <message>
        <source>Menghubungkan…</source>
        <translation>Menghubungkan…</translation>
    </message>
    <message>
        <source>Status:</source>
        <translation>Status:</translation>
    </message>
    <message>
        <source>6-digit code dari layar EDC</source>
        <translation>6-digit code dari layar EDC</translation>
    </message>
    <message>
        <source>Pairing code:</source>
        <translation>Pairing code:</translation>
    </message>
    <message>
        <source>Pair</source>
        <translation>Pair</translation>
    </message>
    <message>
        <source>Private key tidak terbaca</source>
        <translation>Private key tidak terbaca</translation>
    </message>
    <message>
        <source>Gagal membaca %1</source>
        <translation>Gagal membaca %1</translation>
    </message>
    <message>
        <source>Menghubungkan ke %1</source>
        <translation>Menghubungkan ke %1</translation>
    </message>
    <message>
        <source>Terhubung — registrasi POS %1</source>
        <translation>Terhubung — registrasi POS %1</translation>
    </message>
    <message>
        <source>Registrasi POS…</source>
        <translation>Registrasi POS…</translation>
    </message>
    <message>
        <source>POS terdaftar. Aktifkan pairing di EDC, lalu masukkan code.</source>
        <translation>POS terdaftar. Aktifkan pairing di EDC, lalu masukkan code.</translation>
    </message>
    <message>
        <source>Siap — menunggu pairing code dari EDC</source>
        <translation>Siap — menunggu pairing code dari EDC</translation>
    </message>
    <message>
        <source>Pairing</source>
        <translation>Pairing</translation>
    </message>
    <message>
        <source>Code harus 6 digit.</source>
        <translation>Code harus 6 digit.</translation>
    </message>
    <message>
        <source>PAIR_POS edc_id=%1 code=%2</source>
        <translation>PAIR_POS edc_id=%1 code=%2</translation>
    </message>
    <message>
        <source>Mengirim pairing code…</source>
        <translation>Mengirim pairing code…</translation>
    </message>
    <message>
        <source>✔ PAIRED — tersimpan permanen di server vendor</source>
        <translation>✔ PAIRED — tersimpan permanen di server vendor</translation>
    </message>
    <message>
        <source>Pairing berhasil. EDC %1 siap dipakai — tidak perlu pairing ulang.</source>
        <translation>Pairing berhasil. EDC %1 siap dipakai — tidak perlu pairing ulang.</translation>
    </message>
    <message>
        <source>SERVER ERROR: %1</source>
        <translation>SERVER ERROR: %1</translation>
    </message>
    <message>
        <source>Gagal — cek log</source>
        <translation>Gagal — cek log</translation>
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
    <name>Tillora::UI::Widgets::Cashier::ShortcutHelpDialog</name>
    <message>
        <source>Help - Keyboard Shortcuts</source>
        <translation>Bantuan - Pintasan Keyboard</translation>
    </message>
    <message>
        <source>KEYBOARD SHORTCUTS</source>
        <translation>PINTASAN KEYBOARD</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Tutup</translation>
    </message>
    <message>
        <source>Cashier Screen</source>
        <translation>Layar Kasir</translation>
    </message>
    <message>
        <source>Tab Management</source>
        <translation>Pengelolaan Tab</translation>
    </message>
    <message>
        <source>Ctrl+T: Hold (New Tab)</source>
        <translation>Ctrl+T: Tahan (Tab Baru)</translation>
    </message>
    <message>
        <source>Ctrl+W: Close Tab (requires manager approval)</source>
        <translation>Ctrl+W: Tutup Tab (perlu persetujuan manajer)</translation>
    </message>
    <message>
        <source>Ctrl+Tab: Next Tab</source>
        <translation>Ctrl+Tab: Tab Berikutnya</translation>
    </message>
    <message>
        <source>Ctrl+Shift+Tab: Prev Tab</source>
        <translation>Ctrl+Shift+Tab: Tab Sebelumnya</translation>
    </message>
    <message>
        <source>Alt+1-9: Switch Tab</source>
        <translation>Alt+1-9: Pindah Tab</translation>
    </message>
    <message>
        <source>Ctrl+PageUp/Down: Switch Tab</source>
        <translation>Ctrl+PageUp/Down: Pindah Tab</translation>
    </message>
    <message>
        <source>Function Keys</source>
        <translation>Tombol Fungsi</translation>
    </message>
    <message>
        <source>F1: Customer</source>
        <translation>F1: Pelanggan</translation>
    </message>
    <message>
        <source>F2: Payment</source>
        <translation>F2: Pembayaran</translation>
    </message>
    <message>
        <source>F3: Select Item (Enter: edit qty)</source>
        <translation>F3: Pilih Barang (Enter: ubah qty)</translation>
    </message>
    <message>
        <source>F4: Delete Item</source>
        <translation>F4: Hapus Barang</translation>
    </message>
    <message>
        <source>F5: Product Search</source>
        <translation>F5: Cari Produk</translation>
    </message>
    <message>
        <source>F6: Open Drawer</source>
        <translation>F6: Buka Laci</translation>
    </message>
    <message>
        <source>F7: Previous Tab (Pending)</source>
        <translation>F7: Tab Sebelumnya (Pending)</translation>
    </message>
    <message>
        <source>F8: Next Tab (Select Pending)</source>
        <translation>F8: Tab Berikutnya (Pilih Pending)</translation>
    </message>
    <message>
        <source>F9: Cancel/Clear Cart</source>
        <translation>F9: Batal/Kosongkan Keranjang</translation>
    </message>
    <message>
        <source>F10: Other (Help)</source>
        <translation>F10: Lainnya (Bantuan)</translation>
    </message>
    <message>
        <source>F11: Hide/Show Shortcut Buttons</source>
        <translation>F11: Sembunyikan/Tampilkan Tombol Pintasan</translation>
    </message>
    <message>
        <source>F12: Close Session</source>
        <translation>F12: Tutup Sesi</translation>
    </message>
    <message>
        <source>Common Actions</source>
        <translation>Aksi Umum</translation>
    </message>
    <message>
        <source>Enter: Add to Cart</source>
        <translation>Enter: Tambah ke Keranjang</translation>
    </message>
    <message>
        <source>Delete: Remove Item</source>
        <translation>Delete: Hapus Barang</translation>
    </message>
    <message>
        <source>ESC: Cancel</source>
        <translation>ESC: Batal</translation>
    </message>
    <message>
        <source>Ctrl+F: Focus search field (in search dialogs)</source>
        <translation>Ctrl+F: Fokus ke kolom cari (di dialog pencarian)</translation>
    </message>
    <message>
        <source>Ctrl+G: Redeem Voucher/Gift Card</source>
        <translation>Ctrl+G: Tukar Voucher/Gift Card</translation>
    </message>
    <message>
        <source>Ctrl+I: Cash In</source>
        <translation>Ctrl+I: Kas Masuk</translation>
    </message>
    <message>
        <source>Ctrl+O: Cash Out</source>
        <translation>Ctrl+O: Kas Keluar</translation>
    </message>
    <message>
        <source>Ctrl+P: Reprint last receipt</source>
        <translation>Ctrl+P: Cetak ulang struk terakhir</translation>
    </message>
    <message>
        <source>Cart Navigation</source>
        <translation>Navigasi Keranjang</translation>
    </message>
    <message>
        <source>↑/↓ Arrow: Scroll cart up/down</source>
        <translation>Panah ↑/↓: Gulir keranjang naik/turun</translation>
    </message>
    <message>
        <source>Page Up/Down: Scroll cart (5 rows)</source>
        <translation>Page Up/Down: Gulir keranjang (5 baris)</translation>
    </message>
    <message>
        <source>Home: Scroll to top of cart</source>
        <translation>Home: Gulir ke awal keranjang</translation>
    </message>
    <message>
        <source>End: Scroll to bottom of cart</source>
        <translation>End: Gulir ke akhir keranjang</translation>
    </message>
    <message>
        <source>Payment Dialog (Single Payment)</source>
        <translation>Dialog Pembayaran (Pembayaran Tunggal)</translation>
    </message>
    <message>
        <source>Basic Actions</source>
        <translation>Aksi Dasar</translation>
    </message>
    <message>
        <source>Enter: Pay / Confirm</source>
        <translation>Enter: Bayar / Konfirmasi</translation>
    </message>
    <message>
        <source>Ctrl+S: Split Payment</source>
        <translation>Ctrl+S: Pembayaran Terpisah</translation>
    </message>
    <message>
        <source>Ctrl+Enter: Confirm / Pay</source>
        <translation>Ctrl+Enter: Konfirmasi / Bayar</translation>
    </message>
    <message>
        <source>Payment Method</source>
        <translation>Metode Pembayaran</translation>
    </message>
    <message>
        <source>Ctrl+Up/Down: Change payment method</source>
        <translation>Ctrl+Up/Down: Ganti metode pembayaran</translation>
    </message>
    <message>
        <source>Ctrl+E: Exact amount (rounded)</source>
        <translation>Ctrl+E: Jumlah pas (dibulatkan)</translation>
    </message>
    <message>
        <source>Quick Amount Buttons</source>
        <translation>Tombol Nominal Cepat</translation>
    </message>
    <message>
        <source>F3: +5.000</source>
        <translation>F3: +5.000</translation>
    </message>
    <message>
        <source>F4: +10.000</source>
        <translation>F4: +10.000</translation>
    </message>
    <message>
        <source>F5: +20.000</source>
        <translation>F5: +20.000</translation>
    </message>
    <message>
        <source>F6: +50.000</source>
        <translation>F6: +50.000</translation>
    </message>
    <message>
        <source>F7: +100.000</source>
        <translation>F7: +100.000</translation>
    </message>
    <message>
        <source>Voucher</source>
        <translation>Voucher</translation>
    </message>
    <message>
        <source>Multi-Payment Dialog (Split Payment)</source>
        <translation>Dialog Multi-Pembayaran (Pembayaran Terpisah)</translation>
    </message>
    <message>
        <source>Navigation</source>
        <translation>Navigasi</translation>
    </message>
    <message>
        <source>↑/↓ Arrow: Navigate payment methods</source>
        <translation>Panah ↑/↓: Pilih metode pembayaran</translation>
    </message>
    <message>
        <source>1-9 Number: Quick select payment method</source>
        <translation>Angka 1-9: Pilih cepat metode pembayaran</translation>
    </message>
    <message>
        <source>Tab: Cycle (Combo → Add → Voucher → Cancel → Pay)</source>
        <translation>Tab: Berpindah (Combo → Tambah → Voucher → Batal → Bayar)</translation>
    </message>
    <message>
        <source>Space: Open dropdown (when combo focused)</source>
        <translation>Spasi: Buka daftar (saat combo terfokus)</translation>
    </message>
    <message>
        <source>Actions</source>
        <translation>Aksi</translation>
    </message>
    <message>
        <source>Enter: Add payment (combo/add) / Submit (others)</source>
        <translation>Enter: Tambah pembayaran (combo/tambah) / Kirim (lainnya)</translation>
    </message>
    <message>
        <source>Ctrl+A / Ctrl+N: Add selected payment method</source>
        <translation>Ctrl+A / Ctrl+N: Tambah metode pembayaran terpilih</translation>
    </message>
    <message>
        <source>Ctrl+D / Delete: Remove last payment line</source>
        <translation>Ctrl+D / Delete: Hapus baris pembayaran terakhir</translation>
    </message>
    <message>
        <source>Ctrl+G: Redeem voucher/gift card</source>
        <translation>Ctrl+G: Tukar voucher/gift card</translation>
    </message>
    <message>
        <source>F8: Focus combo + show dropdown</source>
        <translation>F8: Fokus ke combo + tampilkan daftar</translation>
    </message>
    <message>
        <source>F9: Focus Pay button</source>
        <translation>F9: Fokus ke tombol Bayar</translation>
    </message>
    <message>
        <source>ESC: Cancel dialog</source>
        <translation>ESC: Batalkan dialog</translation>
    </message>
    <message>
        <source>Search Product / Search Customer Dialog</source>
        <translation>Dialog Cari Produk / Cari Pelanggan</translation>
    </message>
    <message>
        <source>Ctrl+F: Focus search field</source>
        <translation>Ctrl+F: Fokus ke kolom cari</translation>
    </message>
    <message>
        <source>Down Arrow: Move focus to results</source>
        <translation>Panah Bawah: Pindah fokus ke hasil</translation>
    </message>
    <message>
        <source>Up Arrow: Move focus back to search</source>
        <translation>Panah Atas: Kembali ke kolom cari</translation>
    </message>
    <message>
        <source>Enter: Select (when results focused)</source>
        <translation>Enter: Pilih (saat hasil terfokus)</translation>
    </message>
    <message>
        <source>Ctrl+Enter: Select (any focus)</source>
        <translation>Ctrl+Enter: Pilih (fokus di mana saja)</translation>
    </message>
    <message>
        <source>Session Close Dialog</source>
        <translation>Dialog Tutup Sesi</translation>
    </message>
    <message>
        <source>F2: Cash Count</source>
        <translation>F2: Hitung Kas</translation>
    </message>
    <message>
        <source>F5: Refresh theoretical closing</source>
        <translation>F5: Muat ulang saldo penutupan teoretis</translation>
    </message>
    <message>
        <source>Ctrl+Enter: Close session</source>
        <translation>Ctrl+Enter: Tutup sesi</translation>
    </message>
    <message>
        <source>Voucher Input Dialog</source>
        <translation>Dialog Input Voucher</translation>
    </message>
    <message>
        <source>Enter: OK (when code valid)</source>
        <translation>Enter: OK (jika kode valid)</translation>
    </message>
    <message>
        <source>Ctrl+Enter: OK (when code valid)</source>
        <translation>Ctrl+Enter: OK (jika kode valid)</translation>
    </message>
    <message>
        <source>Ctrl+L: Logout (login again)</source>
        <translation>Ctrl+L: Keluar akun (login ulang)</translation>
    </message>
    <message>
        <source>Alt+E: EDC Payment / Retry on the terminal</source>
        <translation>Alt+E: Bayar / ulangi di EDC</translation>
    </message>
    <message>
        <source>Alt+E: EDC Payment of the last line</source>
        <translation>Alt+E: Bayar EDC baris terakhir</translation>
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
    <name>Tillora::UI::Widgets::CashierWidget</name>
    <message>
        <source>%1
Approval: %2
RRN: %3
Jumlah: %4</source>
        <translation>%1
Approval: %2
RRN: %3
Jumlah: %4</translation>
    </message>
    <message>
        <source>Void Pembayaran di EDC</source>
        <translation>Void Pembayaran di EDC</translation>
    </message>
    <message>
        <source>Transaksi %1 dibatalkan, tetapi pembayaran kartunya sudah disetujui di EDC. Lakukan void di terminal EDC sekarang agar pelanggan tidak tertagih:

%2</source>
        <translation>Transaksi %1 dibatalkan, tetapi pembayaran kartunya sudah disetujui di EDC. Lakukan void di terminal EDC sekarang agar pelanggan tidak tertagih:

%2</translation>
    </message>
    <message>
        <source>Draft transaksi tidak dapat dibaca, jadi tidak dipulihkan. Draft disimpan sebagai %1.</source>
        <translation>Draft transaksi tidak dapat dibaca, jadi tidak dipulihkan. Draft disimpan sebagai %1.</translation>
    </message>
    <message>
        <source>TERKUNCI: F2 bayar sisanya</source>
        <translation>TERKUNCI: F2 bayar sisanya</translation>
    </message>
    <message>
        <source>Pembayaran yang sudah disetujui belum menutup total: tekan F2 untuk membayar sisanya Rp %1; kartu yang sudah disetujui tidak ditagih lagi.</source>
        <translation>Pembayaran yang sudah disetujui belum menutup total: tekan F2 untuk membayar sisanya Rp %1; kartu yang sudah disetujui tidak ditagih lagi.</translation>
    </message>
    <message>
        <source>Server tidak lagi menerima login Anda: server baru dinyalakan ulang atau masa login sudah habis. Keranjang ini tetap tersimpan.</source>
        <translation>Server tidak lagi menerima login Anda: server baru dinyalakan ulang atau masa login sudah habis. Keranjang ini tetap tersimpan.</translation>
    </message>
    <message>
        <source>Transaksi yang terkunci juga tetap tersimpan dan dikirim ulang dengan F2 setelah login.</source>
        <translation>Transaksi yang terkunci juga tetap tersimpan dan dikirim ulang dengan F2 setelah login.</translation>
    </message>
    <message>
        <source>Tekan Ctrl+L untuk logout, lalu login kembali. Keranjang muncul lagi setelah login.</source>
        <translation>Tekan Ctrl+L untuk logout, lalu login kembali. Keranjang muncul lagi setelah login.</translation>
    </message>
    <message>
        <source>Login Kedaluwarsa</source>
        <translation>Login Kedaluwarsa</translation>
    </message>
    <message>
        <source>Struk Belum Tercetak</source>
        <translation>Struk Belum Tercetak</translation>
    </message>
    <message>
        <source>Struk transaksi %1 belum selesai dicetak saat program berhenti. Cetak salinannya sekarang?</source>
        <translation>Struk transaksi %1 belum selesai dicetak saat program berhenti. Cetak salinannya sekarang?</translation>
    </message>
    <message>
        <source>Cetak</source>
        <translation>Cetak</translation>
    </message>
    <message>
        <source>Nanti</source>
        <translation>Nanti</translation>
    </message>
    <message>
        <source>Transaksi ini sudah tercatat di server, jadi tidak dibatalkan: struk dicetak dan keranjang dikosongkan.</source>
        <translation>Transaksi ini sudah tercatat di server, jadi tidak dibatalkan: struk dicetak dan keranjang dikosongkan.</translation>
    </message>
    <message>
        <source>Transaksi Tidak Cocok</source>
        <translation>Transaksi Tidak Cocok</translation>
    </message>
    <message>
        <source>%1

Keranjang tidak dihapus dan tetap terkunci. Minta supervisor membatalkan transaksi ini (Batalkan Transaksi), lalu ulangi sebagai transaksi baru.</source>
        <translation>%1

Keranjang tidak dihapus dan tetap terkunci. Minta supervisor membatalkan transaksi ini (Batalkan Transaksi), lalu ulangi sebagai transaksi baru.</translation>
    </message>
    <message>
        <source>Tekan F2 untuk mengirim ulang transaksi yang sama; kartu tidak ditagih lagi.</source>
        <translation>Tekan F2 untuk mengirim ulang transaksi yang sama; kartu tidak ditagih lagi.</translation>
    </message>
    <message>
        <source>Tekan F2 untuk mengirim ulang transaksi yang sama dengan nomor yang sama.</source>
        <translation>Tekan F2 untuk mengirim ulang transaksi yang sama dengan nomor yang sama.</translation>
    </message>
    <message>
        <source>%1

%2 tidak dapat dilakukan sekarang. %3</source>
        <translation>%1

%2 tidak dapat dilakukan sekarang. %3</translation>
    </message>
    <message>
        <source>Nomor Struk Sudah Terpakai</source>
        <translation>Nomor Struk Sudah Terpakai</translation>
    </message>
    <message>
        <source>Nomor struk %1 sudah dipakai transaksi yang tercatat di server: barang ini mungkin sudah terjual. Periksa penjualan terakhir sebelum mengulang transaksi.</source>
        <translation>Nomor struk %1 sudah dipakai transaksi yang tercatat di server: barang ini mungkin sudah terjual. Periksa penjualan terakhir sebelum mengulang transaksi.</translation>
    </message>
    <message>
        <source>Server menyimpan transaksi lain dengan nomor struk %1, jadi transaksi ini belum tercatat.</source>
        <translation>Server menyimpan transaksi lain dengan nomor struk %1, jadi transaksi ini belum tercatat.</translation>
    </message>
    <message>
        <source>Pembayaran %1 sebesar %2 sudah disetujui di EDC (approval %3, RRN %4), tetapi transaksi belum tercatat di server.</source>
        <translation>Pembayaran %1 sebesar %2 sudah disetujui di EDC (approval %3, RRN %4), tetapi transaksi belum tercatat di server.</translation>
    </message>
    <message>
        <source>Transaksi %1 sebesar %2 sudah dikirim ke server, tetapi hasilnya belum diketahui: server mungkin sudah mencatatnya.</source>
        <translation>Transaksi %1 sebesar %2 sudah dikirim ke server, tetapi hasilnya belum diketahui: server mungkin sudah mencatatnya.</translation>
    </message>
    <message>
        <source>Transaksi Dibatalkan</source>
        <translation>Transaksi Dibatalkan</translation>
    </message>
    <message>
        <source>Nomor struk %1 dipakai transaksi lain di server; transaksi ini tidak tercatat dan dikosongkan. Ulangi sebagai transaksi baru.</source>
        <translation>Nomor struk %1 dipakai transaksi lain di server; transaksi ini tidak tercatat dan dikosongkan. Ulangi sebagai transaksi baru.</translation>
    </message>
    <message>
        <source>Server belum dapat memastikan apakah nomor struk %1 sudah dipakai transaksi. Transaksi tetap terkunci; periksa koneksi lalu coba lagi.</source>
        <translation>Server belum dapat memastikan apakah nomor struk %1 sudah dipakai transaksi. Transaksi tetap terkunci; periksa koneksi lalu coba lagi.</translation>
    </message>
    <message>
        <source>Pembayaran Rp %1 belum dapat menutup total Rp %2. %3</source>
        <translation>Pembayaran Rp %1 belum dapat menutup total Rp %2. %3</translation>
    </message>
    <message>
        <source>Cash</source>
        <translation>Tunai</translation>
    </message>
    <message>
        <source>Card</source>
        <translation>Kartu</translation>
    </message>
    <message>
        <source>Cashier</source>
        <translation>Kasir</translation>
    </message>
    <message>
        <source>No Session</source>
        <translation>Tidak Ada Sesi</translation>
    </message>
    <message>
        <source>No active session found. Please open a session first.</source>
        <translation>Tidak ada sesi aktif. Silakan buka sesi terlebih dahulu.</translation>
    </message>
    <message>
        <source>Empty Cart</source>
        <translation>Keranjang Kosong</translation>
    </message>
    <message>
        <source>Please add items to cart before payment.</source>
        <translation>Tambahkan barang ke keranjang sebelum pembayaran.</translation>
    </message>
    <message>
        <source>Cart is empty. Please add items first.</source>
        <translation>Keranjang kosong. Tambahkan barang terlebih dahulu.</translation>
    </message>
    <message>
        <source>No payment methods selected.</source>
        <translation>Belum ada metode pembayaran yang dipilih.</translation>
    </message>
    <message>
        <source>Payment Failed</source>
        <translation>Pembayaran Gagal</translation>
    </message>
    <message>
        <source>Failed to process payment: %1</source>
        <translation>Gagal memproses pembayaran: %1</translation>
    </message>
    <message>
        <source>Success</source>
        <translation>Berhasil</translation>
    </message>
    <message>
        <source>Transaction completed successfully!</source>
        <translation>Transaksi berhasil diselesaikan!</translation>
    </message>
    <message>
        <source>Kembalian</source>
        <translation>Kembalian</translation>
    </message>
    <message>
        <source>Point Member</source>
        <translation>Point Member</translation>
    </message>
    <message>
        <source>Total</source>
        <translation>Total</translation>
    </message>
    <message>
        <source>Struk gagal dicetak. Tekan Ctrl+P untuk cetak ulang.</source>
        <translation>Struk gagal dicetak. Tekan Ctrl+P untuk cetak ulang.</translation>
    </message>
    <message>
        <source>No Transaction</source>
        <translation>Tidak Ada Transaksi</translation>
    </message>
    <message>
        <source>No previous transaction to reprint.</source>
        <translation>Tidak ada transaksi sebelumnya untuk dicetak ulang.</translation>
    </message>
    <message>
        <source>Cancel current transaction</source>
        <translation>Batalkan transaksi saat ini</translation>
    </message>
    <message>
        <source>Kuota Promo Tidak Cukup</source>
        <translation>Kuota Promo Tidak Cukup</translation>
    </message>
    <message>
        <source>Lanjut Bayar</source>
        <translation>Lanjut Bayar</translation>
    </message>
    <message>
        <source>Batal</source>
        <translation>Batal</translation>
    </message>
    <message>
        <source>Promo Limit Terlampaui</source>
        <translation>Promo Limit Terlampaui</translation>
    </message>
    <message>
        <source>Validasi Pembayaran Gagal</source>
        <translation>Validasi Pembayaran Gagal</translation>
    </message>
    <message>
        <source>Transaksi Terkunci</source>
        <translation>Transaksi Terkunci</translation>
    </message>
    <message>
        <source>Batalkan Transaksi</source>
        <translation>Batalkan Transaksi</translation>
    </message>
    <message>
        <source>Close cashier tab</source>
        <translation>Tutup tab kasir</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Siap</translation>
    </message>
    <message>
        <source>Requesting...</source>
        <translation>Meminta...</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Product API service not available</source>
        <translation>Layanan produk tidak tersedia</translation>
    </message>
    <message>
        <source>Invalid Quantity</source>
        <translation>Jumlah Tidak Valid</translation>
    </message>
    <message>
        <source>This product does not allow decimal quantities.</source>
        <translation>Produk ini tidak boleh dijual dengan jumlah desimal.</translation>
    </message>
    <message>
        <source>Confirm Quantity</source>
        <translation>Konfirmasi Jumlah</translation>
    </message>
    <message>
        <source>Add %1 x %2?</source>
        <translation>Tambah %1 x %2?</translation>
    </message>
    <message>
        <source>Barang Tidak Ditemukan</source>
        <translation>Barang Tidak Ditemukan</translation>
    </message>
    <message>
        <source>Barang tidak ditemukan.</source>
        <translation>Barang tidak ditemukan.</translation>
    </message>
    <message>
        <source>Barang tidak ditemukan: %1</source>
        <translation>Barang tidak ditemukan: %1</translation>
    </message>
    <message>
        <source>Middleware Tidak Terhubung</source>
        <translation>Middleware Tidak Terhubung</translation>
    </message>
    <message>
        <source>Middleware tidak dapat dihubungi atau terlalu lama menjawab.
Barang %1 belum ditambahkan. Periksa jaringan, lalu coba lagi.</source>
        <translation>Middleware tidak dapat dihubungi atau terlalu lama menjawab.
Barang %1 belum ditambahkan. Periksa jaringan, lalu coba lagi.</translation>
    </message>
    <message>
        <source>Gagal Memuat Barang</source>
        <translation>Gagal Memuat Barang</translation>
    </message>
    <message>
        <source>Barang %1 belum ditambahkan: %2</source>
        <translation>Barang %1 belum ditambahkan: %2</translation>
    </message>
    <message>
        <source>Quantity %1 is not accepted: it must be greater than 0.</source>
        <translation>Jumlah %1 tidak diterima: harus lebih dari 0.</translation>
    </message>
    <message>
        <source>Quantity %1 of %2 is not accepted: the line total must stay below Rp 1.000.000.000.000.</source>
        <translation>Jumlah %1 untuk %2 tidak diterima: total baris harus di bawah Rp 1.000.000.000.000.</translation>
    </message>
    <message>
        <source>Quantity %1 is not accepted: at most 100.000 units per line.</source>
        <translation>Jumlah %1 tidak diterima: paling banyak 100.000 unit per baris.</translation>
    </message>
    <message>
        <source>Quantity %1 is not accepted: the smallest quantity is 0.001.</source>
        <translation>Jumlah %1 tidak diterima: jumlah terkecil 0,001.</translation>
    </message>
    <message>
        <source>Quantity %1 of %2 is not accepted: the line total would be Rp 0.</source>
        <translation>Jumlah %1 untuk %2 tidak diterima: total baris akan menjadi Rp 0.</translation>
    </message>
    <message>
        <source>The line already holds %1; together %2.</source>
        <translation>Baris ini sudah berisi %1; jumlahnya menjadi %2.</translation>
    </message>
    <message>
        <source>Tidak dipulihkan, disisihkan: %1 - %2</source>
        <translation>Tidak dipulihkan, disisihkan: %1 - %2</translation>
    </message>
    <message>
        <source>Menyimpan transaksi %1...</source>
        <translation>Menyimpan transaksi %1...</translation>
    </message>
    <message>
        <source>Search Error</source>
        <translation>Pencarian Gagal</translation>
    </message>
    <message>
        <source>Failed to search items: %1</source>
        <translation>Gagal mencari barang: %1</translation>
    </message>
    <message>
        <source>INFO</source>
        <translation>INFO</translation>
    </message>
    <message>
        <source>Memuat informasi promo...</source>
        <translation>Memuat informasi promo...</translation>
    </message>
    <message>
        <source>Gagal memuat info promo: %1</source>
        <translation>Gagal memuat info promo: %1</translation>
    </message>
    <message>
        <source>Promo tidak terverifikasi</source>
        <translation>Promo tidak terverifikasi</translation>
    </message>
    <message>
        <source>Diskon promo barang terakhir mungkin belum dihitung: cek harga promo sebelum menyelesaikan transaksi.</source>
        <translation>Diskon promo barang terakhir mungkin belum dihitung: cek harga promo sebelum menyelesaikan transaksi.</translation>
    </message>
    <message>
        <source>Memeriksa promo ke server...</source>
        <translation>Memeriksa promo ke server...</translation>
    </message>
    <message>
        <source>Menunggu server...</source>
        <translation>Menunggu server...</translation>
    </message>
    <message>
        <source>F2 diterima: pembayaran dibuka setelah ini.</source>
        <translation>F2 diterima: pembayaran dibuka setelah ini.</translation>
    </message>
    <message>
        <source>%1 tidak dijalankan: tekan lagi setelah ini.</source>
        <translation>%1 tidak dijalankan: tekan lagi setelah ini.</translation>
    </message>
    <message>
        <source>Pembayaran Tidak Dibuka</source>
        <translation>Pembayaran Tidak Dibuka</translation>
    </message>
    <message>
        <source>F2 ditekan saat tab masih menunggu server, tetapi keranjang kosong: tidak ada yang dibayar.</source>
        <translation>F2 ditekan saat tab masih menunggu server, tetapi keranjang kosong: tidak ada yang dibayar.</translation>
    </message>
    <message>
        <source>Pajak belum dimuat</source>
        <translation>Pajak belum dimuat</translation>
    </message>
    <message>
        <source>Konfigurasi pajak tidak dapat dimuat (%1). Pembayaran ditahan sampai pajak termuat; coba lagi dengan barang berikutnya.</source>
        <translation>Konfigurasi pajak tidak dapat dimuat (%1). Pembayaran ditahan sampai pajak termuat; coba lagi dengan barang berikutnya.</translation>
    </message>
    <message>
        <source>pajak %1 tidak ada di daftar pajak</source>
        <translation>pajak %1 tidak ada di daftar pajak</translation>
    </message>
    <message>
        <source>Earn: +%1 pts</source>
        <translation>Dapat: +%1 poin</translation>
    </message>
    <message>
        <source>Restore Cart?</source>
        <translation>Pulihkan Keranjang?</translation>
    </message>
    <message>
        <source>Ada draft transaksi dari session terakhir.</source>
        <translation>Ada draft transaksi dari session terakhir.</translation>
    </message>
    <message>
        <source>%1 barang, dibuat: %2

Restore?</source>
        <translation>%1 barang, dibuat: %2

Pulihkan?</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Pulihkan</translation>
    </message>
    <message>
        <source>Hapus</source>
        <translation>Hapus</translation>
    </message>
    <message>
        <source>Clear cart</source>
        <translation>Kosongkan keranjang</translation>
    </message>
    <message>
        <source>Draft Tidak Tersimpan</source>
        <translation>Draft Tidak Tersimpan</translation>
    </message>
    <message>
        <source>Transaksi ini tidak dapat disimpan ke disk (%1). Jika program tertutup, transaksi akan hilang. Hubungi IT.</source>
        <translation>Transaksi ini tidak dapat disimpan ke disk (%1). Jika program tertutup, transaksi akan hilang. Hubungi IT.</translation>
    </message>
    <message>
        <source>Harga belum dapat diperiksa, dipakai harga draft: %1</source>
        <translation>Harga belum dapat diperiksa, dipakai harga draft: %1</translation>
    </message>
    <message>
        <source>Restore Cart</source>
        <translation>Pulihkan Keranjang</translation>
    </message>
    <message>
        <source>No active session. Please open a session first.</source>
        <translation>Tidak ada sesi aktif. Silakan buka sesi terlebih dahulu.</translation>
    </message>
    <message>
        <source>No active session to close. Please open a session first.</source>
        <translation>Tidak ada sesi aktif untuk ditutup. Silakan buka sesi terlebih dahulu.</translation>
    </message>
    <message>
        <source>Transaksi Belum Selesai</source>
        <translation>Transaksi Belum Selesai</translation>
    </message>
    <message>
        <source>Masih ada transaksi yang belum selesai. Selesaikan atau batalkan transaksi terlebih dahulu sebelum menutup sesi.</source>
        <translation>Masih ada transaksi yang belum selesai. Selesaikan atau batalkan transaksi terlebih dahulu sebelum menutup sesi.</translation>
    </message>
    <message>
        <source>Konfirmasi Tutup Sesi</source>
        <translation>Konfirmasi Tutup Sesi</translation>
    </message>
    <message>
        <source>Ya, &amp;Tutup Sesi (Alt+T)</source>
        <translation>Ya, &amp;Tutup Sesi (Alt+T)</translation>
    </message>
    <message>
        <source>Mengubah jumlah barang</source>
        <translation>Mengubah jumlah barang</translation>
    </message>
    <message>
        <source>Menghapus barang</source>
        <translation>Menghapus barang</translation>
    </message>
    <message>
        <source>Mengosongkan keranjang</source>
        <translation>Mengosongkan keranjang</translation>
    </message>
    <message>
        <source>Quantity cannot be less than 1. To remove item, use Delete function.</source>
        <translation>Jumlah tidak boleh kurang dari 1. Untuk menghapus barang, gunakan fungsi Delete.</translation>
    </message>
    <message>
        <source>Change the quantity of %1 to %2?</source>
        <translation>Ubah jumlah %1 menjadi %2?</translation>
    </message>
    <message>
        <source>Remove item from cart</source>
        <translation>Hapus barang dari keranjang</translation>
    </message>
    <message>
        <source>Customer API service not available</source>
        <translation>Layanan member tidak tersedia</translation>
    </message>
    <message>
        <source>Failed to search customers: %1</source>
        <translation>Gagal mencari member: %1</translation>
    </message>
    <message>
        <source>Menambah voucher</source>
        <translation>Menambah voucher</translation>
    </message>
    <message>
        <source>Voucher service not available. Please contact support.</source>
        <translation>Layanan voucher tidak tersedia. Silakan hubungi dukungan.</translation>
    </message>
    <message>
        <source>Duplicate Voucher</source>
        <translation>Voucher Ganda</translation>
    </message>
    <message>
        <source>Voucher %1 is already in the cart</source>
        <translation>Voucher %1 sudah ada di keranjang</translation>
    </message>
    <message>
        <source>Session Error</source>
        <translation>Kesalahan Sesi</translation>
    </message>
    <message>
        <source>Voucher Reservation Failed</source>
        <translation>Reservasi Voucher Gagal</translation>
    </message>
    <message>
        <source>The server reserved voucher %1 but sent no details for it (code or balance). The reservation was released; please try again.</source>
        <translation>Server mereservasi voucher %1 tetapi tidak mengirim rinciannya (kode atau saldo). Reservasi sudah dilepas; silakan coba lagi.</translation>
    </message>
    <message>
        <source>Voucher %1 has no coupon in the back office and cannot be used at the cashier. The reservation was released.</source>
        <translation>Voucher %1 tidak memiliki kupon di back office sehingga tidak dapat dipakai di kasir. Reservasi sudah dilepas.</translation>
    </message>
    <message>
        <source>Voucher %1 dihapus dari transaksi: %2</source>
        <translation>Voucher %1 dihapus dari transaksi: %2</translation>
    </message>
    <message>
        <source>Voucher</source>
        <translation>Voucher</translation>
    </message>
    <message>
        <source>Menambah barang</source>
        <translation>Menambah barang</translation>
    </message>
    <message>
        <source>Memilih member</source>
        <translation>Memilih member</translation>
    </message>
    <message>
        <source>Redeem poin member</source>
        <translation>Redeem poin member</translation>
    </message>
    <message>
        <source>Pajak Belum Dimuat</source>
        <translation>Pajak Belum Dimuat</translation>
    </message>
    <message>
        <source>Konfigurasi pajak belum termuat dari server, jadi total belum pasti. Pembayaran ditahan; periksa koneksi lalu tekan F2 lagi.</source>
        <translation>Konfigurasi pajak belum termuat dari server, jadi total belum pasti. Pembayaran ditahan; periksa koneksi lalu tekan F2 lagi.</translation>
    </message>
    <message>
        <source>Nomor Struk Belum Ada</source>
        <translation>Nomor Struk Belum Ada</translation>
    </message>
    <message>
        <source>Nomor struk tidak dapat diminta dari server. Transaksi hanya dibayar dengan nomor struk; periksa koneksi lalu tekan F2 lagi.</source>
        <translation>Nomor struk tidak dapat diminta dari server. Transaksi hanya dibayar dengan nomor struk; periksa koneksi lalu tekan F2 lagi.</translation>
    </message>
    <message>
        <source>• %1: hanya %2 dari %3 unit dapat promo (sisa kuota %4)</source>
        <translation>• %1: hanya %2 dari %3 unit dapat promo (sisa kuota %4)</translation>
    </message>
    <message>
        <source>Kuota promo berikut tidak menutup semua item di keranjang:

%1

Sisanya dihitung harga normal. Lanjutkan pembayaran?</source>
        <translation>Kuota promo berikut tidak menutup semua item di keranjang:

%1

Sisanya dihitung harga normal. Lanjutkan pembayaran?</translation>
    </message>
    <message>
        <source>• %1: sisa %2 unit, transaksi minta %3 unit</source>
        <translation>• %1: sisa %2 unit, transaksi minta %3 unit</translation>
    </message>
    <message>
        <source>Transaksi tidak bisa di-process karena promo berikut sudah habis kuotanya:

%1

Silakan hapus item promo dari cart, lalu coba bayar lagi.</source>
        <translation>Transaksi tidak bisa di-process karena promo berikut sudah habis kuotanya:

%1

Silakan hapus item promo dari cart, lalu coba bayar lagi.</translation>
    </message>
    <message>
        <source>Pembayaran Rp %1 lebih kecil dari total Rp %2 (kurang Rp %3).

Validasi ulang pasca-dialog menolak transaksi ini. Kemungkinan ada perubahan cart atau input nominal antara klik Pay dan submit. Coba ulang dari awal dengan input nominal yang benar.</source>
        <translation>Pembayaran Rp %1 lebih kecil dari total Rp %2 (kurang Rp %3).

Validasi ulang pasca-dialog menolak transaksi ini. Kemungkinan ada perubahan cart atau input nominal antara klik Pay dan submit. Coba ulang dari awal dengan input nominal yang benar.</translation>
    </message>
    <message>
        <source>%1

Validasi ulang pasca-dialog menolak transaksi ini. Coba ulang dari awal.</source>
        <translation>%1

Validasi ulang pasca-dialog menolak transaksi ini. Coba ulang dari awal.</translation>
    </message>
    <message>
        <source>TERKUNCI: F2 kirim ulang</source>
        <translation>TERKUNCI: F2 kirim ulang</translation>
    </message>
    <message>
        <source>Transaksi terkunci</source>
        <translation>Transaksi terkunci</translation>
    </message>
    <message>
        <source>(incl)</source>
        <translation>(termasuk)</translation>
    </message>
    <message>
        <source>Barang %1 belum ditambahkan; kodenya ada lagi di CODE setelah login.</source>
        <translation>Barang %1 belum ditambahkan; kodenya ada lagi di CODE setelah login.</translation>
    </message>
    <message>
        <source>Scan ulang barang yang disisihkan bila masih dibeli, dengan jumlah yang benar.</source>
        <translation>Scan ulang barang yang disisihkan bila masih dibeli, dengan jumlah yang benar.</translation>
    </message>
    <message>
        <source>Mengirim ulang tidak dapat mencatatnya. Minta supervisor membatalkan transaksi ini (Batalkan Transaksi), lalu ulangi sebagai transaksi baru.</source>
        <translation>Mengirim ulang tidak dapat mencatatnya. Minta supervisor membatalkan transaksi ini (Batalkan Transaksi), lalu ulangi sebagai transaksi baru.</translation>
    </message>
    <message>
        <source>Transaksi yang terkunci juga tetap tersimpan.</source>
        <translation>Transaksi yang terkunci juga tetap tersimpan.</translation>
    </message>
    <message>
        <source>• %1: nomor struk %2, total %3</source>
        <translation>• %1: nomor struk %2, total %3</translation>
    </message>
    <message>
        <source>Transaksi Lain Terkunci</source>
        <translation>Transaksi Lain Terkunci</translation>
    </message>
    <message>
        <source>Transaksi berikut belum selesai dan hasilnya belum pasti; server mungkin sudah mencatatnya:

%1

Jangan menjual barang yang sama lagi: selesaikan transaksi itu dengan F2 di tabnya. %2 hanya dengan persetujuan supervisor.</source>
        <translation>Transaksi berikut belum selesai dan hasilnya belum pasti; server mungkin sudah mencatatnya:

%1

Jangan menjual barang yang sama lagi: selesaikan transaksi itu dengan F2 di tabnya. %2 hanya dengan persetujuan supervisor.</translation>
    </message>
    <message>
        <source>Membuka tab baru</source>
        <translation>Membuka tab baru</translation>
    </message>
    <message>
        <source>Membayar di %1</source>
        <translation>Membayar di %1</translation>
    </message>
    <message>
        <source>Kembali</source>
        <translation>Kembali</translation>
    </message>
    <message>
        <source>Minta Supervisor</source>
        <translation>Minta Supervisor</translation>
    </message>
    <message>
        <source>Continue while another sale is locked</source>
        <translation>Lanjut saat transaksi lain terkunci</translation>
    </message>
    <message>
        <source>TERKUNCI: Batalkan Transaksi</source>
        <translation>TERKUNCI: Batalkan Transaksi</translation>
    </message>
</context>
<context>
    <name>Tillora::UI::Widgets::ConfigWidget</name>
    <message>
        <source>Backend Configuration</source>
        <translation>Konfigurasi Backend</translation>
    </message>
    <message>
        <source>Configure backend server connection and API authentication</source>
        <translation>Atur koneksi server backend dan autentikasi API</translation>
    </message>
    <message>
        <source>Server URL</source>
        <translation>URL Server</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>App ID</source>
        <translation>App ID</translation>
    </message>
    <message>
        <source>app_xxxxx (optional, for identification)</source>
        <translation>app_xxxxx (opsional, untuk identifikasi)</translation>
    </message>
    <message>
        <source>API Key</source>
        <translation>API Key</translation>
    </message>
    <message>
        <source>sk_xxxxx (required for authentication)</source>
        <translation>sk_xxxxx (wajib untuk autentikasi)</translation>
    </message>
    <message>
        <source>Test Connection (F5)</source>
        <translation>Tes Koneksi (F5)</translation>
    </message>
    <message>
        <source>Save (Ctrl+S)</source>
        <translation>Simpan (Ctrl+S)</translation>
    </message>
    <message>
        <source>Saving...</source>
        <translation>Menyimpan...</translation>
    </message>
</context>
<context>
    <name>Tillora::UI::Widgets::CurrencySpinBox</name>
    <message>
        <source>&quot;%1&quot; is not an amount: &quot;.&quot; only separates thousands (1.234.567) and &quot;,&quot; starts the decimals.</source>
        <translation>&quot;%1&quot; bukan jumlah uang: &quot;.&quot; hanya pemisah ribuan (1.234.567) dan &quot;,&quot; awal desimal.</translation>
    </message>
    <message>
        <source>Rp %1 is more than this field takes (at most Rp %2).</source>
        <translation>Rp %1 melebihi batas kolom ini (paling banyak Rp %2).</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not an amount: type only the digits 0 to 9, &quot;.&quot; between thousands and &quot;,&quot; before the decimals.</source>
        <translation>&quot;%1&quot; bukan jumlah uang: ketik hanya angka 0 sampai 9, &quot;.&quot; di antara ribuan dan &quot;,&quot; sebelum desimal.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not an amount: it cannot be negative.</source>
        <translation>&quot;%1&quot; bukan jumlah uang: tidak boleh negatif.</translation>
    </message>
    <message>
        <source>Rp %1 is less than this field takes (at least Rp %2).</source>
        <translation>Rp %1 kurang dari batas kolom ini (paling sedikit Rp %2).</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not an amount.</source>
        <translation>&quot;%1&quot; bukan jumlah uang.</translation>
    </message>
</context>
<context>
    <name>Tillora::UI::Widgets::CustomerDialog</name>
    <message>
        <source>Name</source>
        <translation>Nama</translation>
    </message>
    <message>
        <source>Search Customer</source>
        <translation>Cari Member</translation>
    </message>
    <message>
        <source>Nama / ID member / No. HP...</source>
        <translation>Nama / ID member / No. HP...</translation>
    </message>
    <message>
        <source>Enter search keyword (minimum 3 characters)</source>
        <translation>Masukkan kata kunci (minimal 3 karakter)</translation>
    </message>
    <message>
        <source>Number</source>
        <translation>Nomor</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Alamat</translation>
    </message>
    <message>
        <source>Phone</source>
        <translation>Telepon</translation>
    </message>
    <message>
        <source>Member Card</source>
        <translation>Kartu Member</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Tipe</translation>
    </message>
    <message>
        <source>Points</source>
        <translation>Poin</translation>
    </message>
    <message>
        <source>Cancel (Esc)</source>
        <translation>Batal (Esc)</translation>
    </message>
    <message>
        <source>Select (Enter)</source>
        <translation>Pilih (Enter)</translation>
    </message>
    <message>
        <source>Customer API service not available</source>
        <translation>Layanan member tidak tersedia</translation>
    </message>
    <message>
        <source>Please enter at least 3 characters</source>
        <translation>Masukkan minimal 3 karakter</translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation>Mencari...</translation>
    </message>
    <message>
        <source>No customers found</source>
        <translation>Member tidak ditemukan</translation>
    </message>
    <message>
        <source>Found %1 customer(s)</source>
        <translation>Ditemukan %1 member</translation>
    </message>
    <message>
        <source>Search failed: %1</source>
        <translation>Pencarian gagal: %1</translation>
    </message>
    <message>
        <source>Login Kedaluwarsa</source>
        <translation>Login Kedaluwarsa</translation>
    </message>
</context>
<context>
    <name>Tillora::UI::Widgets::EdcProfileDialog</name>
    <message>
        <source>Edit EDC Terminal</source>
        <translation>Ubah Terminal EDC</translation>
    </message>
    <message>
        <source>Add EDC Terminal</source>
        <translation>Tambah Terminal EDC</translation>
    </message>
    <message>
        <source>e.g., EDC BCA Kasir 1</source>
        <translation>mis. EDC BCA Kasir 1</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Nama:</translation>
    </message>
    <message>
        <source>Bank:</source>
        <translation>Bank:</translation>
    </message>
    <message>
        <source>Bank akan dideteksi otomatis saat EDC pertama terhubung.</source>
        <translation>Bank akan dideteksi otomatis saat EDC pertama terhubung.</translation>
    </message>
    <message>
        <source>Serial</source>
        <translation>Serial</translation>
    </message>
    <message>
        <source>TCP</source>
        <translation>TCP</translation>
    </message>
    <message>
        <source>Wireless (BRI)</source>
        <translation>Wireless (BRI)</translation>
    </message>
    <message>
        <source>Connection:</source>
        <translation>Koneksi:</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Muat Ulang</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>Baud Rate:</source>
        <translation>Baud Rate:</translation>
    </message>
    <message>
        <source>Host:</source>
        <translation>Host:</translation>
    </message>
    <message>
        <source>wss://host:port/api/</source>
        <translation>wss://host:port/api/</translation>
    </message>
    <message>
        <source>WS URL:</source>
        <translation>WS URL:</translation>
    </message>
    <message>
        <source>API key dari penyedia layanan (Base64)</source>
        <translation>API key dari penyedia layanan (Base64)</translation>
    </message>
    <message>
        <source>API Key:</source>
        <translation>API Key:</translation>
    </message>
    <message>
        <source>Private key PEM terdaftar di penyedia layanan</source>
        <translation>Private key PEM terdaftar di penyedia layanan</translation>
    </message>
    <message>
        <source>Private Key:</source>
        <translation>Private Key:</translation>
    </message>
    <message>
        <source>mis. MID0000001</source>
        <translation>mis. MID0000001</translation>
    </message>
    <message>
        <source>MID:</source>
        <translation>MID:</translation>
    </message>
    <message>
        <source>Serial POS ini — unik per terminal</source>
        <translation>Serial POS ini — unik per terminal</translation>
    </message>
    <message>
        <source>POS Serial:</source>
        <translation>Serial POS:</translation>
    </message>
    <message>
        <source>Serial number di layar EDC</source>
        <translation>Serial number di layar EDC</translation>
    </message>
    <message>
        <source>EDC ID:</source>
        <translation>EDC ID:</translation>
    </message>
    <message>
        <source>Pairing dengan EDC…</source>
        <translation>Pairing dengan EDC…</translation>
    </message>
    <message>
        <source>Pairing cukup sekali per EDC (tersimpan di server vendor). Aktifkan mode pairing di device EDC dulu, lalu klik tombol di atas.</source>
        <translation>Pairing cukup sekali per EDC (tersimpan di server vendor). Aktifkan mode pairing di device EDC dulu, lalu klik tombol di atas.</translation>
    </message>
    <message>
        <source>Pilih private key PEM</source>
        <translation>Pilih private key PEM</translation>
    </message>
    <message>
        <source>PEM files (*.pem *.key);;All files (*)</source>
        <translation>File PEM (*.pem *.key);;Semua file (*)</translation>
    </message>
    <message>
        <source>Pairing</source>
        <translation>Pairing</translation>
    </message>
    <message>
        <source>Lengkapi WS URL, MID, POS Serial, EDC ID, dan Private Key dulu.</source>
        <translation>Lengkapi WS URL, MID, POS Serial, EDC ID, dan Private Key dulu.</translation>
    </message>
    <message>
        <source>Validation Error</source>
        <translation>Validasi Gagal</translation>
    </message>
    <message>
        <source>Name is required</source>
        <translation>Nama wajib diisi</translation>
    </message>
    <message>
        <source>Serial port is required</source>
        <translation>Port serial wajib diisi</translation>
    </message>
    <message>
        <source>TCP host is required</source>
        <translation>Host TCP wajib diisi</translation>
    </message>
    <message>
        <source>WS URL, MID, POS Serial, EDC ID, dan Private Key wajib diisi</source>
        <translation>WS URL, MID, POS Serial, EDC ID, dan Private Key wajib diisi</translation>
    </message>
    <message>
        <source>File private key tidak ditemukan: %1</source>
        <translation>File private key tidak ditemukan: %1</translation>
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
    <name>Tillora::UI::Widgets::LoginWidget</name>
    <message>
        <source>Tillora</source>
        <translation>Tillora</translation>
    </message>
    <message>
        <source>Point of Sale System</source>
        <translation>Sistem Kasir</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>Nama Pengguna</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Kata Sandi</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Masuk</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Pengaturan</translation>
    </message>
    <message>
        <source>v%1</source>
        <translation>v%1</translation>
    </message>
    <message>
        <source>Logging in...</source>
        <translation>Sedang masuk...</translation>
    </message>
</context>
<context>
    <name>Tillora::UI::Widgets::MultiPaymentDialog</name>
    <message>
        <source>Pembayaran Tersimpan</source>
        <translation>Pembayaran Tersimpan</translation>
    </message>
    <message>
        <source>Pembayaran %1 Rp %2 (Approval %3, RRN %4) sudah disetujui di EDC dan tersimpan bersama transaksi ini. Baris ini tidak dapat diubah atau dihapus; tambahkan pembayaran untuk sisanya.</source>
        <translation>Pembayaran %1 Rp %2 (Approval %3, RRN %4) sudah disetujui di EDC dan tersimpan bersama transaksi ini. Baris ini tidak dapat diubah atau dihapus; tambahkan pembayaran untuk sisanya.</translation>
    </message>
    <message>
        <source>Payment</source>
        <translation>Pembayaran</translation>
    </message>
    <message>
        <source>Total Amount</source>
        <translation>Total Tagihan</translation>
    </message>
    <message>
        <source>Add Payment Method</source>
        <translation>Tambah Metode Pembayaran</translation>
    </message>
    <message>
        <source>Add (Enter)</source>
        <translation>Tambah (Enter)</translation>
    </message>
    <message>
        <source>Payments</source>
        <translation>Daftar Pembayaran</translation>
    </message>
    <message>
        <source>Total Paid:</source>
        <translation>Total Dibayar:</translation>
    </message>
    <message>
        <source>Remaining:</source>
        <translation>Sisa:</translation>
    </message>
    <message>
        <source>Change:</source>
        <translation>Kembalian:</translation>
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
        <source>Shortcuts: ↑↓ Navigate Methods | 1-9 Quick Select | Enter Add | Ctrl+A Add | Ctrl+D Delete | F8 Method List | F9 Pay | Alt+E EDC of the Last Row | Esc Cancel</source>
        <translation>Pintasan: ↑↓ Pilih Metode | 1-9 Pilih Cepat | Enter Tambah | Ctrl+A Tambah | Ctrl+D Hapus | F8 Daftar Metode | F9 Bayar | Alt+E EDC Baris Terakhir | Esc Batal</translation>
    </message>
    <message>
        <source>Baris %1 dari %2 (%3): %4</source>
        <translation>Baris %1 dari %2 (%3): %4</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>No payment methods available.</source>
        <translation>Tidak ada metode pembayaran yang tersedia.</translation>
    </message>
    <message>
        <source>Only one cash payment is allowed per transaction.</source>
        <translation>Hanya satu pembayaran tunai yang diperbolehkan per transaksi.</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Order is already fully paid. Remove a payment line to add a different payment method.</source>
        <translation>Pesanan sudah lunas. Hapus satu baris pembayaran untuk menambah metode pembayaran lain.</translation>
    </message>
    <message>
        <source>Menunggu EDC</source>
        <translation>Menunggu EDC</translation>
    </message>
    <message>
        <source>Baris %1 masih menunggu EDC dan tidak bisa dihapus. Tunggu hasilnya dulu.</source>
        <translation>Baris %1 masih menunggu EDC dan tidak bisa dihapus. Tunggu hasilnya dulu.</translation>
    </message>
    <message>
        <source>Pembayaran EDC Sudah Disetujui</source>
        <translation>Pembayaran EDC Sudah Disetujui</translation>
    </message>
    <message>
        <source>EDC sudah menyetujui pembayaran %1 Rp %2 (Approval %3, RRN %4).

Kalau baris ini dihapus, pembayaran tersebut harus dibatalkan (void) di EDC.

Tetap hapus baris ini?</source>
        <translation>EDC sudah menyetujui pembayaran %1 Rp %2 (Approval %3, RRN %4).

Kalau baris ini dihapus, pembayaran tersebut harus dibatalkan (void) di EDC.

Tetap hapus baris ini?</translation>
    </message>
    <message>
        <source>EDC sedang memproses... jangan cabut kabel. Esc untuk batal.</source>
        <translation>EDC sedang memproses... jangan cabut kabel. Esc untuk batal.</translation>
    </message>
    <message>
        <source>Masih ada pembayaran yang menunggu EDC. Tunggu hasilnya sebelum Bayar.</source>
        <translation>Masih ada pembayaran yang menunggu EDC. Tunggu hasilnya sebelum Bayar.</translation>
    </message>
    <message>
        <source>Validation Error</source>
        <translation>Validasi Gagal</translation>
    </message>
    <message>
        <source>EDC masih menunggu kartu/QR. Tekan Esc lagi untuk batal paksa — struk EDC mungkin tetap tercetak; cek ke EDC bila ragu.</source>
        <translation>EDC masih menunggu kartu/QR. Tekan Esc lagi untuk batal paksa — struk EDC mungkin tetap tercetak; cek ke EDC bila ragu.</translation>
    </message>
    <message>
        <source>- %1: Rp %2 (Approval %3, RRN %4)</source>
        <translation>- %1: Rp %2 (Approval %3, RRN %4)</translation>
    </message>
    <message>
        <source>EDC sudah menyetujui pembayaran berikut:
%1

Kalau transaksi tidak dilanjutkan, pembayaran ini harus dibatalkan (void) di EDC.

Tetap keluar tanpa menyimpan pembayaran?</source>
        <translation>EDC sudah menyetujui pembayaran berikut:
%1

Kalau transaksi tidak dilanjutkan, pembayaran ini harus dibatalkan (void) di EDC.

Tetap keluar tanpa menyimpan pembayaran?</translation>
    </message>
</context>
<context>
    <name>Tillora::UI::Widgets::PaginationWidget</name>
    <message>
        <source>of</source>
        <translation>dari</translation>
    </message>
    <message>
        <source>%1/page</source>
        <translation>%1/halaman</translation>
    </message>
</context>
<context>
    <name>Tillora::UI::Widgets::PaymentDialog</name>
    <message>
        <source>Total: tidak valid</source>
        <translation>Total: tidak valid</translation>
    </message>
    <message>
        <source>Total Tidak Valid</source>
        <translation>Total Tidak Valid</translation>
    </message>
    <message>
        <source>Total transaksi bukan angka yang sah; pembayaran tidak dapat diterima.
Batalkan, lalu periksa jumlah barang di keranjang.</source>
        <translation>Total transaksi bukan angka yang sah; pembayaran tidak dapat diterima.
Batalkan, lalu periksa jumlah barang di keranjang.</translation>
    </message>
    <message>
        <source>Jumlah Tidak Valid</source>
        <translation>Jumlah Tidak Valid</translation>
    </message>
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
        <source>Change: -</source>
        <translation>Kembalian: -</translation>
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
        <translation>Tekan Ctrl+S untuk membagi pembayaran</translation>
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
    <message>
        <source>Kembalian Voucher: Rp %1</source>
        <translation>Kembalian Voucher: Rp %1</translation>
    </message>
    <message>
        <source>Total: Rp %1</source>
        <translation>Total: Rp %1</translation>
    </message>
    <message>
        <source>&amp;Cek Status QRIS  (Alt+C)</source>
        <translation>&amp;Cek Status QRIS  (Alt+C)</translation>
    </message>
    <message>
        <source>Cek ke EDC apakah pembayaran QRIS sebelumnya berhasil — gunakan kalau customer bilang sudah bayar tapi EDC keburu timeout.</source>
        <translation>Cek ke EDC apakah pembayaran QRIS sebelumnya berhasil — gunakan kalau customer bilang sudah bayar tapi EDC keburu timeout.</translation>
    </message>
    <message>
        <source>&amp;Approval dari struk</source>
        <translation>&amp;Approval dari struk</translation>
    </message>
    <message>
        <source>&amp;Tidak terdebit</source>
        <translation>&amp;Tidak terdebit</translation>
    </message>
    <message>
        <source>Nomor kartu (16 digit)</source>
        <translation>Nomor kartu (16 digit)</translation>
    </message>
    <message>
        <source>&amp;Generate QRIS</source>
        <translation>&amp;Generate QRIS</translation>
    </message>
    <message>
        <source>Nominal Belum Diinput</source>
        <translation>Nominal Belum Diinput</translation>
    </message>
    <message>
        <source>Bayar Rp 0?</source>
        <translation>Bayar Rp 0?</translation>
    </message>
    <message>
        <source>Anda belum mengetik jumlah uang yang diterima.

Ketik dulu nominalnya di kolom Bayar — JANGAN tekan Enter berturut-turut sebelum input.

Kalau pelanggan benar-benar bayar Rp 0, gunakan tombol %1 lalu batalkan transaksi.</source>
        <translation>Anda belum mengetik jumlah uang yang diterima.

Ketik dulu nominalnya di kolom Bayar — JANGAN tekan Enter berturut-turut sebelum input.

Kalau pelanggan benar-benar bayar Rp 0, gunakan tombol %1 lalu batalkan transaksi.</translation>
    </message>
    <message>
        <source>Konfirmasi Additional Charge</source>
        <translation>Konfirmasi Additional Charge</translation>
    </message>
    <message>
        <source>Additional Charge: Rp %1
Total Cart:        Rp %2

Additional charge melebihi 50% dari total cart. Yakin nominal ini benar?

Klik &apos;Yes&apos; untuk lanjut, &apos;No&apos; untuk koreksi.</source>
        <translation>Additional Charge: Rp %1
Total Cart:        Rp %2

Additional charge melebihi 50% dari total cart. Yakin nominal ini benar?

Klik &apos;Yes&apos; untuk lanjut, &apos;No&apos; untuk koreksi.</translation>
    </message>
    <message>
        <source>Pembayaran Kurang</source>
        <translation>Pembayaran Kurang</translation>
    </message>
    <message>
        <source>Jumlah pembayaran (Rp %1) lebih kecil dari total tagihan (Rp %2). Kurang Rp %3.

Naikkan nominal, atau gunakan Split Payment untuk pembayaran sebagian.</source>
        <translation>Jumlah pembayaran (Rp %1) lebih kecil dari total tagihan (Rp %2). Kurang Rp %3.

Naikkan nominal, atau gunakan Split Payment untuk pembayaran sebagian.</translation>
    </message>
    <message>
        <source>Pembayaran Berlebih</source>
        <translation>Pembayaran Berlebih</translation>
    </message>
    <message>
        <source>Pembayaran non-tunai harus sama persis dengan total (Rp %1). Tidak ada kembalian.</source>
        <translation>Pembayaran non-tunai harus sama persis dengan total (Rp %1). Tidak ada kembalian.</translation>
    </message>
    <message>
        <source>Hasil EDC Belum Jelas</source>
        <translation>Hasil EDC Belum Jelas</translation>
    </message>
    <message>
        <source>Hasil pembayaran terakhir di EDC belum diketahui.

Cek transaksi terakhir di EDC dulu: kalau terdebit, input Approval Code dan RRN dari struk (Alt+A); kalau tidak, pilih Tidak Terdebit (Alt+T).</source>
        <translation>Hasil pembayaran terakhir di EDC belum diketahui.

Cek transaksi terakhir di EDC dulu: kalau terdebit, input Approval Code dan RRN dari struk (Alt+A); kalau tidak, pilih Tidak Terdebit (Alt+T).</translation>
    </message>
    <message>
        <source>Nomor kartu wajib 16 digit angka untuk transaksi tanpa EDC.</source>
        <translation>Nomor kartu wajib 16 digit angka untuk transaksi tanpa EDC.</translation>
    </message>
    <message>
        <source>Pembayaran EDC Belum Disetujui</source>
        <translation>Pembayaran EDC Belum Disetujui</translation>
    </message>
    <message>
        <source>EDC belum menyetujui pembayaran ini.

Ulangi di EDC (Alt+E), cek status QRIS (Alt+C), atau ketik Response Code dari struk EDC untuk input manual.</source>
        <translation>EDC belum menyetujui pembayaran ini.

Ulangi di EDC (Alt+E), cek status QRIS (Alt+C), atau ketik Response Code dari struk EDC untuk input manual.</translation>
    </message>
    <message>
        <source>Input Manual Tanpa Approval EDC</source>
        <translation>Input Manual Tanpa Approval EDC</translation>
    </message>
    <message>
        <source>Terima pembayaran Rp %1 dengan %2 tanpa approval dari EDC?

Response Code: %3

Pastikan struk EDC menunjukkan transaksi berhasil.</source>
        <translation>Terima pembayaran Rp %1 dengan %2 tanpa approval dari EDC?

Response Code: %3

Pastikan struk EDC menunjukkan transaksi berhasil.</translation>
    </message>
    <message>
        <source>EDC masih menunggu kartu/QR. Tekan Esc lagi untuk batal paksa — struk EDC mungkin tetap tercetak; cek ke EDC bila ragu.</source>
        <translation>EDC masih menunggu kartu/QR. Tekan Esc lagi untuk batal paksa — struk EDC mungkin tetap tercetak; cek ke EDC bila ragu.</translation>
    </message>
    <message>
        <source>Pembayaran EDC Sudah Disetujui</source>
        <translation>Pembayaran EDC Sudah Disetujui</translation>
    </message>
    <message>
        <source>EDC sudah menyetujui pembayaran Rp %1 (Approval %2, RRN %3).

Kalau transaksi tidak dilanjutkan, pembayaran ini harus dibatalkan (void) di EDC.

Tetap keluar tanpa menyimpan pembayaran ini?</source>
        <translation>EDC sudah menyetujui pembayaran Rp %1 (Approval %2, RRN %3).

Kalau transaksi tidak dilanjutkan, pembayaran ini harus dibatalkan (void) di EDC.

Tetap keluar tanpa menyimpan pembayaran ini?</translation>
    </message>
    <message>
        <source>Pembayaran sebelumnya di EDC %1 belum jelas hasilnya: EDC tidak dipakai untuk transaksi baru sampai transaksi terakhirnya dicek.</source>
        <translation>Pembayaran sebelumnya di EDC %1 belum jelas hasilnya: EDC tidak dipakai untuk transaksi baru sampai transaksi terakhirnya dicek.</translation>
    </message>
    <message>
        <source>Menunggu EDC...</source>
        <translation>Menunggu EDC...</translation>
    </message>
    <message>
        <source>Tidak ada EDC yang cocok untuk metode &apos;%1&apos;</source>
        <translation>Tidak ada EDC yang cocok untuk metode &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Cek Status QRIS — input manual</source>
        <translation>Cek Status QRIS — input manual</translation>
    </message>
    <message>
        <source>RRN tidak ditemukan di sesi ini.
Input manual dari struk EDC (&quot;Reff No.&quot;) atau dari aplikasi mobile banking customer:</source>
        <translation>RRN tidak ditemukan di sesi ini.
Input manual dari struk EDC (&quot;Reff No.&quot;) atau dari aplikasi mobile banking customer:</translation>
    </message>
    <message>
        <source>Cek Status QRIS</source>
        <translation>Cek Status QRIS</translation>
    </message>
    <message>
        <source>RRN harus 1 sampai 12 huruf atau angka.</source>
        <translation>RRN harus 1 sampai 12 huruf atau angka.</translation>
    </message>
    <message>
        <source>Cek Inquiry QRIS...</source>
        <translation>Cek Inquiry QRIS...</translation>
    </message>
    <message>
        <source>Balasan EDC lain diabaikan (profil &apos;%1&apos;): %2</source>
        <translation>Balasan EDC lain diabaikan (profil &apos;%1&apos;): %2</translation>
    </message>
    <message>
        <source>approval %1, RRN %2, Rp %3</source>
        <translation>approval %1, RRN %2, Rp %3</translation>
    </message>
    <message>
        <source>EDC reply tanpa Approval Code (RespCode &quot;%1&quot;, RRN &quot;%2&quot;). Kemungkinan timeout / customer belum scan QR. Tekan Alt+C (Cek Status QRIS) untuk verify ke EDC, atau Alt+E untuk retry pembayaran.</source>
        <translation>EDC reply tanpa Approval Code (RespCode &quot;%1&quot;, RRN &quot;%2&quot;). Kemungkinan timeout / customer belum scan QR. Tekan Alt+C (Cek Status QRIS) untuk verify ke EDC, atau Alt+E untuk retry pembayaran.</translation>
    </message>
    <message>
        <source>EDC menyetujui Rp %1, padahal yang diminta Rp %2. Pembayaran ini tidak diterima: batalkan (void) transaksi tersebut di EDC (RRN %3, Approval %4).</source>
        <translation>EDC menyetujui Rp %1, padahal yang diminta Rp %2. Pembayaran ini tidak diterima: batalkan (void) transaksi tersebut di EDC (RRN %3, Approval %4).</translation>
    </message>
    <message>
        <source>Hasil pembayaran tidak diketahui: cek transaksi terakhir di EDC. Terdebit: Alt+A, input Approval Code dan RRN dari struk. Tidak terdebit: Alt+T.</source>
        <translation>Hasil pembayaran tidak diketahui: cek transaksi terakhir di EDC. Terdebit: Alt+A, input Approval Code dan RRN dari struk. Tidak terdebit: Alt+T.</translation>
    </message>
    <message>
        <source>Sudah Terdebit</source>
        <translation>Sudah Terdebit</translation>
    </message>
    <message>
        <source>Approval Code dari struk EDC (transaksi Rp %1):</source>
        <translation>Approval Code dari struk EDC (transaksi Rp %1):</translation>
    </message>
    <message>
        <source>Approval Code harus 1 sampai 12 huruf atau angka.</source>
        <translation>Approval Code harus 1 sampai 12 huruf atau angka.</translation>
    </message>
    <message>
        <source>RRN (&quot;Reff No.&quot;) dari struk EDC (transaksi Rp %1):</source>
        <translation>RRN (&quot;Reff No.&quot;) dari struk EDC (transaksi Rp %1):</translation>
    </message>
    <message>
        <source>Tidak Terdebit</source>
        <translation>Tidak Terdebit</translation>
    </message>
    <message>
        <source>Transaksi terakhir di EDC (Rp %1) benar-benar tidak terdebit?

Pastikan di EDC tidak ada transaksi berhasil untuk pembayaran ini. Sesudah ini EDC bisa dipakai lagi.</source>
        <translation>Transaksi terakhir di EDC (Rp %1) benar-benar tidak terdebit?

Pastikan di EDC tidak ada transaksi berhasil untuk pembayaran ini. Sesudah ini EDC bisa dipakai lagi.</translation>
    </message>
    <message>
        <source>EDC sedang memproses... jangan cabut kabel. Esc untuk batal.</source>
        <translation>EDC sedang memproses... jangan cabut kabel. Esc untuk batal.</translation>
    </message>
    <message>
        <source>EDC %1 tidak terhubung — masukkan kode approval manual.</source>
        <translation>EDC %1 tidak terhubung — masukkan kode approval manual.</translation>
    </message>
    <message>
        <source>Alt+E retry  |  ganti combo untuk metode lain  |  Esc untuk batal</source>
        <translation>Alt+E retry  |  ganti combo untuk metode lain  |  Esc untuk batal</translation>
    </message>
    <message>
        <source>EDC Approved</source>
        <translation>EDC Disetujui</translation>
    </message>
    <message>
        <source>RRN / Ref ID: &lt;b&gt;%1&lt;/b&gt;</source>
        <translation>RRN / Ref ID: &lt;b&gt;%1&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Trace No: &lt;b&gt;%1&lt;/b&gt;</source>
        <translation>No. Trace: &lt;b&gt;%1&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Approval: &lt;b&gt;%1&lt;/b&gt;</source>
        <translation>Kode Approval: &lt;b&gt;%1&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Card: %1</source>
        <translation>Kartu: %1</translation>
    </message>
    <message>
        <source>Holder: %1</source>
        <translation>Pemegang: %1</translation>
    </message>
</context>
<context>
    <name>Tillora::UI::Widgets::PaymentLineWidget</name>
    <message>
        <source>Card Number (last 4 digits)</source>
        <translation>Nomor Kartu (4 digit terakhir)</translation>
    </message>
    <message>
        <source>Optional</source>
        <translation>Opsional</translation>
    </message>
    <message>
        <source>Response Code *</source>
        <translation>Kode Respons *</translation>
    </message>
    <message>
        <source>Response code</source>
        <translation>Kode respons</translation>
    </message>
    <message>
        <source>Service Fee:</source>
        <translation>Biaya Layanan:</translation>
    </message>
    <message>
        <source>&amp;EDC Payment</source>
        <translation>Bayar &amp;EDC</translation>
    </message>
    <message>
        <source>Hapus baris ini (Ctrl+Backspace)
Ctrl+D di dialog induk hapus baris terakhir</source>
        <translation>Hapus baris ini (Ctrl+Backspace)
Ctrl+D di dialog induk hapus baris terakhir</translation>
    </message>
    <message>
        <source>&amp;EDC Payment (Retry)</source>
        <translation>Bayar &amp;EDC (Ulangi)</translation>
    </message>
    <message>
        <source>&amp;Generate QRIS</source>
        <translation>&amp;Generate QRIS</translation>
    </message>
    <message>
        <source>Voucher - %1</source>
        <translation>Voucher - %1</translation>
    </message>
    <message>
        <source>Nomor kartu (16 digit)</source>
        <translation>Nomor kartu (16 digit)</translation>
    </message>
    <message>
        <source>16 digit</source>
        <translation>16 digit</translation>
    </message>
    <message>
        <source>EDC %1 tidak terhubung — masukkan kode approval manual.</source>
        <translation>EDC %1 tidak terhubung — masukkan kode approval manual.</translation>
    </message>
    <message>
        <source>Amount must be greater than 0 for %1.</source>
        <translation>Jumlah untuk %1 harus lebih dari 0.</translation>
    </message>
    <message>
        <source>Nomor kartu wajib 16 digit untuk %1 (EDC tidak terhubung).</source>
        <translation>Nomor kartu wajib 16 digit untuk %1 (EDC tidak terhubung).</translation>
    </message>
    <message>
        <source>EDC Sibuk</source>
        <translation>EDC Sibuk</translation>
    </message>
    <message>
        <source>EDC %1 masih memproses pembayaran %2. Tunggu hasilnya dulu sebelum memulai pembayaran berikutnya di EDC yang sama.</source>
        <translation>EDC %1 masih memproses pembayaran %2. Tunggu hasilnya dulu sebelum memulai pembayaran berikutnya di EDC yang sama.</translation>
    </message>
    <message>
        <source>Pembayaran sebelumnya di EDC %1 belum jelas hasilnya: EDC tidak dipakai untuk transaksi baru sampai transaksi terakhirnya dicek.</source>
        <translation>Pembayaran sebelumnya di EDC %1 belum jelas hasilnya: EDC tidak dipakai untuk transaksi baru sampai transaksi terakhirnya dicek.</translation>
    </message>
    <message>
        <source>Menunggu EDC...</source>
        <translation>Menunggu EDC...</translation>
    </message>
    <message>
        <source>EDC menyetujui Rp %1, padahal yang diminta Rp %2. Pembayaran ini tidak diterima: batalkan (void) transaksi tersebut di EDC (RRN %3, Approval %4).</source>
        <translation>EDC menyetujui Rp %1, padahal yang diminta Rp %2. Pembayaran ini tidak diterima: batalkan (void) transaksi tersebut di EDC (RRN %3, Approval %4).</translation>
    </message>
    <message>
        <source>EDC: Approved</source>
        <translation>EDC: Disetujui</translation>
    </message>
    <message>
        <source>EDC: Approved - %1 %2</source>
        <translation>EDC: Disetujui - %1 %2</translation>
    </message>
    <message>
        <source>RRN / Ref ID: %1</source>
        <translation>RRN / Ref ID: %1</translation>
    </message>
    <message>
        <source>Trace No: %1</source>
        <translation>No. Trace: %1</translation>
    </message>
    <message>
        <source>Approval Code: %1</source>
        <translation>Kode Approval: %1</translation>
    </message>
    <message>
        <source>Card: %1</source>
        <translation>Kartu: %1</translation>
    </message>
    <message>
        <source>Holder: %1</source>
        <translation>Pemegang: %1</translation>
    </message>
    <message>
        <source>EDC Failed</source>
        <translation>EDC Gagal</translation>
    </message>
    <message>
        <source>Nominal Melebihi Sisa</source>
        <translation>Nominal Melebihi Sisa</translation>
    </message>
    <message>
        <source>Nominal %1 Rp %2 melebihi sisa tagihan Rp %3. Kurangi nominal baris ini dulu; EDC tidak ditagih.</source>
        <translation>Nominal %1 Rp %2 melebihi sisa tagihan Rp %3. Kurangi nominal baris ini dulu; EDC tidak ditagih.</translation>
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
    <message>
        <source>Search Product</source>
        <translation>Cari Produk</translation>
    </message>
    <message>
        <source>Enter product name, barcode, or price...</source>
        <translation>Masukkan nama produk, barcode, atau harga...</translation>
    </message>
    <message>
        <source>Enter search keyword (minimum 3 characters)</source>
        <translation>Masukkan kata kunci (minimal 3 karakter)</translation>
    </message>
    <message>
        <source>Price</source>
        <translation>Harga</translation>
    </message>
    <message>
        <source>Stock</source>
        <translation>Stok</translation>
    </message>
    <message>
        <source>Unit</source>
        <translation>Satuan</translation>
    </message>
    <message>
        <source>Cancel (Esc)</source>
        <translation>Batal (Esc)</translation>
    </message>
    <message>
        <source>Select (Enter)</source>
        <translation>Pilih (Enter)</translation>
    </message>
    <message>
        <source>Product API service not available</source>
        <translation>Layanan produk tidak tersedia</translation>
    </message>
    <message>
        <source>Please enter product name, barcode, or price</source>
        <translation>Masukkan nama produk, barcode, atau harga</translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation>Mencari...</translation>
    </message>
    <message>
        <source>No items found</source>
        <translation>Barang tidak ditemukan</translation>
    </message>
    <message>
        <source>Found %1 item(s)</source>
        <translation>Ditemukan %1 barang</translation>
    </message>
    <message>
        <source>Search failed: %1</source>
        <translation>Pencarian gagal: %1</translation>
    </message>
    <message>
        <source>Enter product name, barcode, or price (minimum 1 character)</source>
        <translation>Masukkan nama produk, barcode, atau harga (minimal 1 karakter)</translation>
    </message>
</context>
<context>
    <name>Tillora::UI::Widgets::PromotionWidget</name>
    <message>
        <source>Promotions &amp; Discounts</source>
        <translation>Promosi &amp; Diskon</translation>
    </message>
    <message>
        <source>Automatic promotions managed in Odoo. General discounts apply to all customers, member-only discounts require customer scan.</source>
        <translation>Promosi otomatis dikelola di Odoo. Diskon umum berlaku untuk semua pelanggan, diskon khusus member memerlukan scan pelanggan.</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nama</translation>
    </message>
    <message>
        <source>Trigger</source>
        <translation>Pemicu</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Tipe</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>POS</source>
        <translation>POS</translation>
    </message>
    <message>
        <source>Dates</source>
        <translation>Tanggal</translation>
    </message>
    <message>
        <source> [Member Only]</source>
        <translation> [Hanya Member]</translation>
    </message>
    <message>
        <source>Active</source>
        <translation>Aktif</translation>
    </message>
    <message>
        <source>Inactive</source>
        <translation>Tidak Aktif</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ya</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Tidak</translation>
    </message>
    <message>
        <source>No promotions found</source>
        <translation>Tidak ada promosi ditemukan</translation>
    </message>
    <message>
        <source>No date range</source>
        <translation>Tidak ada rentang tanggal</translation>
    </message>
    <message>
        <source>No date</source>
        <translation>Tidak ada tanggal</translation>
    </message>
    <message>
        <source>Error: %1</source>
        <translation>Error: %1</translation>
    </message>
    <message>
        <source>Error loading promotion details: %1</source>
        <translation>Error memuat detail promosi: %1</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Tutup</translation>
    </message>
    <message>
        <source>All Products</source>
        <translation>Semua Produk</translation>
    </message>
    <message>
        <source>Specific</source>
        <translation>Spesifik</translation>
    </message>
    <message>
        <source>Discount</source>
        <translation>Diskon</translation>
    </message>
    <message>
        <source>Qty</source>
        <translation>Qty</translation>
    </message>
    <message>
        <source>%1 unit</source>
        <translation>%1 unit</translation>
    </message>
    <message>
        <source>Promotion Details</source>
        <translation>Detail Promosi</translation>
    </message>
    <message>
        <source>Promotion Information</source>
        <translation>Informasi Promosi</translation>
    </message>
    <message>
        <source>Field</source>
        <translation>Kolom</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Nilai</translation>
    </message>
    <message>
        <source>Member Only</source>
        <translation>Hanya Member</translation>
    </message>
    <message>
        <source>Valid From</source>
        <translation>Berlaku Dari</translation>
    </message>
    <message>
        <source>Valid Until</source>
        <translation>Berlaku Sampai</translation>
    </message>
    <message>
        <source>Usage Limit</source>
        <translation>Batas Pemakaian</translation>
    </message>
    <message>
        <source>%1 / %2 times</source>
        <translation>%1 / %2 kali</translation>
    </message>
    <message>
        <source>Remaining</source>
        <translation>Sisa</translation>
    </message>
    <message>
        <source>%1 times</source>
        <translation>%1 kali</translation>
    </message>
    <message>
        <source>Max Usage</source>
        <translation>Pemakaian Maks.</translation>
    </message>
    <message>
        <source>Rules (Earning Conditions)</source>
        <translation>Aturan (Syarat Mendapatkan)</translation>
    </message>
    <message>
        <source>Min Amount</source>
        <translation>Jumlah Min.</translation>
    </message>
    <message>
        <source>Min Qty</source>
        <translation>Qty Min.</translation>
    </message>
    <message>
        <source>Code</source>
        <translation>Kode</translation>
    </message>
    <message>
        <source>Applies To</source>
        <translation>Berlaku Untuk</translation>
    </message>
    <message>
        <source>Category</source>
        <translation>Kategori</translation>
    </message>
    <message>
        <source>Tag</source>
        <translation>Tag</translation>
    </message>
    <message>
        <source>Products</source>
        <translation>Produk</translation>
    </message>
    <message>
        <source>Mode</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>Rewards (Discounts)</source>
        <translation>Hadiah (Diskon)</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Deskripsi</translation>
    </message>
    <message>
        <source>Max</source>
        <translation>Maks.</translation>
    </message>
    <message>
        <source>Product</source>
        <translation>Produk</translation>
    </message>
</context>
<context>
    <name>Tillora::UI::Widgets::SettingsWidget</name>
    <message>
        <source>Application</source>
        <translation>Aplikasi</translation>
    </message>
    <message>
        <source>Locale</source>
        <translation>Lokal</translation>
    </message>
    <message>
        <source>Receipt &amp; Printing</source>
        <translation>Struk &amp; Pencetakan</translation>
    </message>
    <message>
        <source>Customer Display</source>
        <translation>Tampilan Pelanggan</translation>
    </message>
    <message>
        <source>Fingerprint</source>
        <translation>Sidik Jari</translation>
    </message>
    <message>
        <source>EDC Terminal</source>
        <translation>Terminal EDC</translation>
    </message>
    <message>
        <source>Application Update</source>
        <translation>Pembaruan Aplikasi</translation>
    </message>
    <message>
        <source>Save All Settings (Ctrl+S)</source>
        <translation>Simpan Semua Pengaturan (Ctrl+S)</translation>
    </message>
    <message>
        <source>Application Settings</source>
        <translation>Pengaturan Aplikasi</translation>
    </message>
    <message>
        <source>Configure application preferences and system settings</source>
        <translation>Atur preferensi aplikasi dan pengaturan sistem</translation>
    </message>
    <message>
        <source>App Name, Subtitle, and Logo are managed from the Middleware Dashboard. Changes can be made in System Settings &gt; Aplikasi POS.</source>
        <translation>Nama Aplikasi, Subjudul, dan Logo dikelola dari Dashboard Middleware. Perubahan dapat dilakukan di System Settings &gt; Aplikasi POS.</translation>
    </message>
    <message>
        <source>Application Name (Synced from Middleware)</source>
        <translation>Nama Aplikasi (Disinkronkan dari Middleware)</translation>
    </message>
    <message>
        <source>Loading from middleware...</source>
        <translation>Memuat dari middleware...</translation>
    </message>
    <message>
        <source>Subtitle / Address (Synced from Middleware)</source>
        <translation>Subjudul / Alamat (Disinkronkan dari Middleware)</translation>
    </message>
    <message>
        <source>Tax</source>
        <translation>Pajak</translation>
    </message>
    <message>
        <source>Machine ID (From Active Session)</source>
        <translation>ID Mesin (Dari Sesi Aktif)</translation>
    </message>
    <message>
        <source>Machine ID is automatically determined by the active POS session opened in Odoo</source>
        <translation>ID Mesin ditentukan otomatis oleh sesi POS aktif yang dibuka di Odoo</translation>
    </message>
    <message>
        <source>Logo (Synced from Middleware)</source>
        <translation>Logo (Disinkronkan dari Middleware)</translation>
    </message>
    <message>
        <source>Upload Logo</source>
        <translation>Unggah Logo</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Atur Ulang</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Bahasa</translation>
    </message>
    <message>
        <source>English</source>
        <translation>Inggris</translation>
    </message>
    <message>
        <source>Bahasa Indonesia</source>
        <translation>Bahasa Indonesia</translation>
    </message>
    <message>
        <source>Date Format</source>
        <translation>Format Tanggal</translation>
    </message>
    <message>
        <source>Time Format</source>
        <translation>Format Waktu</translation>
    </message>
    <message>
        <source>24 Hour</source>
        <translation>24 Jam</translation>
    </message>
    <message>
        <source>12 Hour (AM/PM)</source>
        <translation>12 Jam (AM/PM)</translation>
    </message>
    <message>
        <source>Currency Format</source>
        <translation>Format Mata Uang</translation>
    </message>
    <message>
        <source>Number Format</source>
        <translation>Format Angka</translation>
    </message>
    <message>
        <source>Enable WebSocket</source>
        <translation>Aktifkan WebSocket</translation>
    </message>
    <message>
        <source>Connection Status</source>
        <translation>Status Koneksi</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Terputus</translation>
    </message>
    <message>
        <source>Test Connection</source>
        <translation>Uji Koneksi</translation>
    </message>
    <message>
        <source>Fingerprint Device</source>
        <translation>Perangkat Sidik Jari</translation>
    </message>
    <message>
        <source>Printer</source>
        <translation>Printer</translation>
    </message>
    <message>
        <source>Select a printer for receipt printing</source>
        <translation>Pilih printer untuk mencetak struk</translation>
    </message>
    <message>
        <source>Refresh printer list</source>
        <translation>Muat ulang daftar printer</translation>
    </message>
    <message>
        <source>Auto-detect printer profile (sets chars/line)</source>
        <translation>Deteksi otomatis profil printer (mengatur karakter/baris)</translation>
    </message>
    <message>
        <source>Thermal 58mm (32 chars)</source>
        <translation>Thermal 58mm (32 karakter)</translation>
    </message>
    <message>
        <source>Thermal 80mm (48 chars)</source>
        <translation>Thermal 80mm (48 karakter)</translation>
    </message>
    <message>
        <source>Dot-Matrix Narrow (33 chars)</source>
        <translation>Dot-Matrix Sempit (33 karakter)</translation>
    </message>
    <message>
        <source>Bixolon-style (42 chars)</source>
        <translation>Gaya Bixolon (42 karakter)</translation>
    </message>
    <message>
        <source>Dot-Matrix Wide (80 chars)</source>
        <translation>Dot-Matrix Lebar (80 karakter)</translation>
    </message>
    <message>
        <source>Custom…</source>
        <translation>Kustom…</translation>
    </message>
    <message>
        <source> chars</source>
        <translation> karakter</translation>
    </message>
    <message>
        <source>Printer Mechanism</source>
        <translation>Mekanisme Printer</translation>
    </message>
    <message>
        <source>Auto (from lebar cetak)</source>
        <translation>Otomatis (dari lebar cetak)</translation>
    </message>
    <message>
        <source>Enable auto cut after print</source>
        <translation>Aktifkan potong otomatis setelah cetak</translation>
    </message>
    <message>
        <source>Items Font</source>
        <translation>Font Item</translation>
    </message>
    <message>
        <source>Auto (follow branch template)</source>
        <translation>Otomatis (ikuti template cabang)</translation>
    </message>
    <message>
        <source>Compressed Font B (for dot-matrix)</source>
        <translation>Font B Rapat (untuk dot-matrix)</translation>
    </message>
    <message>
        <source>Normal Font A (force off)</source>
        <translation>Font A Normal (paksa mati)</translation>
    </message>
    <message>
        <source>Print Density</source>
        <translation>Kepekatan Cetak</translation>
    </message>
    <message>
        <source>Extra Line Feed</source>
        <translation>Baris Tambahan</translation>
    </message>
    <message>
        <source>Receipt Options</source>
        <translation>Opsi Struk</translation>
    </message>
    <message>
        <source>Print customer copy</source>
        <translation>Cetak salinan pelanggan</translation>
    </message>
    <message>
        <source>Print merchant copy</source>
        <translation>Cetak salinan toko</translation>
    </message>
    <message>
        <source>Auto print on payment</source>
        <translation>Cetak otomatis saat pembayaran</translation>
    </message>
    <message>
        <source>Receipt Footer Text</source>
        <translation>Teks Kaki Struk</translation>
    </message>
    <message>
        <source>Not synced yet</source>
        <translation>Belum disinkronkan</translation>
    </message>
    <message>
        <source>Sync Template from Middleware</source>
        <translation>Sinkronkan Template dari Middleware</translation>
    </message>
    <message>
        <source>Preview Receipt</source>
        <translation>Pratinjau Struk</translation>
    </message>
    <message>
        <source>Test Print</source>
        <translation>Uji Cetak</translation>
    </message>
    <message>
        <source>Display Device</source>
        <translation>Perangkat Tampilan</translation>
    </message>
    <message>
        <source>Select a serial port for customer display</source>
        <translation>Pilih port serial untuk tampilan pelanggan</translation>
    </message>
    <message>
        <source>Refresh display device list</source>
        <translation>Muat ulang daftar perangkat tampilan</translation>
    </message>
    <message>
        <source>Lines</source>
        <translation>Baris</translation>
    </message>
    <message>
        <source>Characters per Line</source>
        <translation>Karakter per Baris</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>Kecerahan</translation>
    </message>
    <message>
        <source>Welcome Messages</source>
        <translation>Pesan Sambutan</translation>
    </message>
    <message>
        <source>Welcome Line 1:</source>
        <translation>Baris Sambutan 1:</translation>
    </message>
    <message>
        <source>Enter first welcome message (max 20 characters)</source>
        <translation>Masukkan pesan sambutan pertama (maks. 20 karakter)</translation>
    </message>
    <message>
        <source>First line of welcome message displayed when customer display starts</source>
        <translation>Baris pertama pesan sambutan saat tampilan pelanggan menyala</translation>
    </message>
    <message>
        <source>Welcome Line 2:</source>
        <translation>Baris Sambutan 2:</translation>
    </message>
    <message>
        <source>Enter second welcome message (max 20 characters)</source>
        <translation>Masukkan pesan sambutan kedua (maks. 20 karakter)</translation>
    </message>
    <message>
        <source>Second line of welcome message displayed when customer display starts</source>
        <translation>Baris kedua pesan sambutan saat tampilan pelanggan menyala</translation>
    </message>
    <message>
        <source>Test Display</source>
        <translation>Uji Tampilan</translation>
    </message>
    <message>
        <source>Printer list refreshed</source>
        <translation>Daftar printer dimuat ulang</translation>
    </message>
    <message>
        <source>Display device list refreshed</source>
        <translation>Daftar perangkat tampilan dimuat ulang</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Memuat...</translation>
    </message>
    <message>
        <source>No Tax</source>
        <translation>Tanpa Pajak</translation>
    </message>
    <message>
        <source>No active session</source>
        <translation>Tidak ada sesi aktif</translation>
    </message>
    <message>
        <source>%1 (ID: %2)</source>
        <translation>%1 (ID: %2)</translation>
    </message>
    <message>
        <source>Tax ID %1 (unknown)</source>
        <translation>Pajak ID %1 (tidak dikenal)</translation>
    </message>
    <message>
        <source>Not synced yet - Click &apos;Sync Template from Middleware&apos;</source>
        <translation>Belum disinkronkan - Klik &apos;Sinkronkan Template dari Middleware&apos;</translation>
    </message>
    <message>
        <source>Not configured</source>
        <translation>Belum diatur</translation>
    </message>
    <message>
        <source>No logo configured</source>
        <translation>Logo belum diatur</translation>
    </message>
    <message>
        <source>Failed to download logo</source>
        <translation>Gagal mengunduh logo</translation>
    </message>
    <message>
        <source>Failed to load logo</source>
        <translation>Gagal memuat logo</translation>
    </message>
    <message>
        <source>No logo</source>
        <translation>Tidak ada logo</translation>
    </message>
    <message>
        <source>Failed to save settings</source>
        <translation>Gagal menyimpan pengaturan</translation>
    </message>
    <message>
        <source>All settings saved successfully</source>
        <translation>Semua pengaturan berhasil disimpan</translation>
    </message>
    <message>
        <source>Please select a printer first</source>
        <translation>Pilih printer terlebih dahulu</translation>
    </message>
    <message>
        <source>Test print completed successfully</source>
        <translation>Tes cetak berhasil</translation>
    </message>
    <message>
        <source>Test print failed: %1</source>
        <translation>Tes cetak gagal: %1</translation>
    </message>
    <message>
        <source>Please select a display device first</source>
        <translation>Pilih perangkat tampilan terlebih dahulu</translation>
    </message>
    <message>
        <source>Display test completed successfully</source>
        <translation>Tes tampilan berhasil</translation>
    </message>
    <message>
        <source>Display test failed: %1</source>
        <translation>Tes tampilan gagal: %1</translation>
    </message>
    <message>
        <source>Display test timed out. Please check if display device is connected and try again.</source>
        <translation>Tes tampilan melewati batas waktu. Periksa apakah perangkat tampilan terhubung, lalu coba lagi.</translation>
    </message>
    <message>
        <source>Application not initialized</source>
        <translation>Aplikasi belum diinisialisasi</translation>
    </message>
    <message>
        <source>WebSocket service not available</source>
        <translation>Layanan WebSocket tidak tersedia</translation>
    </message>
    <message>
        <source>WebSocket is disabled. Please enable it first.</source>
        <translation>WebSocket dinonaktifkan. Aktifkan terlebih dahulu.</translation>
    </message>
    <message>
        <source>WebSocket connection test successful</source>
        <translation>Tes koneksi WebSocket berhasil</translation>
    </message>
    <message>
        <source>WebSocket connection test failed. Please check your backend URL and authentication.</source>
        <translation>Tes koneksi WebSocket gagal. Periksa URL backend dan autentikasi Anda.</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Tidak diketahui</translation>
    </message>
    <message>
        <source>Not Available</source>
        <translation>Tidak Tersedia</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Terhubung</translation>
    </message>
    <message>
        <source>No fingerprint device check is available: no device was contacted.</source>
        <translation>Pemeriksaan perangkat sidik jari tidak tersedia: tidak ada perangkat yang dihubungi.</translation>
    </message>
    <message>
        <source>Failed to load image file. Please select a valid image file.</source>
        <translation>Gagal memuat file gambar. Pilih file gambar yang valid.</translation>
    </message>
    <message>
        <source>Sync Template Failed</source>
        <translation>Sinkronisasi Template Gagal</translation>
    </message>
    <message>
        <source>Failed to fetch template from middleware.

Error: %1</source>
        <translation>Gagal mengambil template dari middleware.

Error: %1</translation>
    </message>
    <message>
        <source>Invalid response from middleware - missing &apos;template&apos; field.</source>
        <translation>Respons middleware tidak valid - field &apos;template&apos; tidak ada.</translation>
    </message>
    <message>
        <source>Template does not contain &apos;footer_text&apos; field.</source>
        <translation>Template tidak memiliki field &apos;footer_text&apos;.</translation>
    </message>
    <message>
        <source>Sync Template Success</source>
        <translation>Sinkronisasi Template Berhasil</translation>
    </message>
    <message>
        <source>Receipt footer text synced successfully from middleware.</source>
        <translation>Teks footer struk berhasil disinkronkan dari middleware.</translation>
    </message>
    <message>
        <source>Config manager not available</source>
        <translation>Config manager tidak tersedia</translation>
    </message>
    <message>
        <source>Settings not available</source>
        <translation>Pengaturan tidak tersedia</translation>
    </message>
    <message>
        <source>Invalid JSON template. Please configure template in middleware frontend.

Error: %1</source>
        <translation>Template JSON tidak valid. Atur template di frontend middleware.

Error: %1</translation>
    </message>
    <message>
        <source>Receipt Preview</source>
        <translation>Pratinjau Struk</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Tutup</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>&amp;Settle All Connected EDCs</source>
        <translation>&amp;Settle Semua EDC Terhubung</translation>
    </message>
    <message>
        <source>Add EDC</source>
        <translation>Tambah EDC</translation>
    </message>
    <message>
        <source>All connected EDC terminals settled.</source>
        <translation>Semua terminal EDC yang terhubung sudah di-settle.</translation>
    </message>
    <message>
        <source>Bank</source>
        <translation>Bank</translation>
    </message>
    <message>
        <source>Batch No: &lt;b&gt;%1&lt;/b&gt;</source>
        <translation>No. Batch: &lt;b&gt;%1&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Baud / TCP Port</source>
        <translation>Baud / Port TCP</translation>
    </message>
    <message>
        <source>Check Paper</source>
        <translation>Cek Kertas</translation>
    </message>
    <message>
        <source>Check the printed settlement receipt on the terminal for per-acquirer totals.</source>
        <translation>Lihat struk settlement yang dicetak terminal untuk total per acquirer.</translation>
    </message>
    <message>
        <source>Close the current batch on every detected EDC in one click — useful at end of shift.</source>
        <translation>Tutup batch berjalan di semua EDC yang terdeteksi dengan satu klik — berguna di akhir shift.</translation>
    </message>
    <message>
        <source>Close the current batch on this EDC? The terminal will print a settlement receipt.</source>
        <translation>Tutup batch berjalan di EDC ini? Terminal akan mencetak struk settlement.</translation>
    </message>
    <message>
        <source>Close the current batch on &lt;b&gt;%1&lt;/b&gt; EDC terminal(s)?&lt;br&gt;Each terminal will print a settlement receipt.</source>
        <translation>Tutup batch berjalan di &lt;b&gt;%1&lt;/b&gt; terminal EDC?&lt;br&gt;Setiap terminal akan mencetak struk settlement.</translation>
    </message>
    <message>
        <source>Connected (%1)</source>
        <translation>Terhubung (%1)</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Koneksi</translation>
    </message>
    <message>
        <source>Delete EDC terminal &quot;%1&quot;?</source>
        <translation>Hapus terminal EDC &quot;%1&quot;?</translation>
    </message>
    <message>
        <source>Delete EDC</source>
        <translation>Hapus EDC</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Hapus</translation>
    </message>
    <message>
        <source>Detecting…</source>
        <translation>Mendeteksi…</translation>
    </message>
    <message>
        <source>EDC Test Failed</source>
        <translation>Tes EDC Gagal</translation>
    </message>
    <message>
        <source>EDC Test</source>
        <translation>Tes EDC</translation>
    </message>
    <message>
        <source>EDC batch settled on &lt;b&gt;%1&lt;/b&gt;.</source>
        <translation>Batch EDC sudah di-settle di &lt;b&gt;%1&lt;/b&gt;.</translation>
    </message>
    <message>
        <source>EDC connection successful</source>
        <translation>Koneksi EDC berhasil</translation>
    </message>
    <message>
        <source>EDC printer needs attention: %1</source>
        <translation>Printer EDC perlu diperiksa: %1</translation>
    </message>
    <message>
        <source>Edit EDC</source>
        <translation>Ubah EDC</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Ubah</translation>
    </message>
    <message>
        <source>Enable EDC Terminal Integration</source>
        <translation>Aktifkan Integrasi Terminal EDC</translation>
    </message>
    <message>
        <source>Host time: %1 %2</source>
        <translation>Waktu host: %1 %2</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nama</translation>
    </message>
    <message>
        <source>No connected EDC terminals found.</source>
        <translation>Tidak ada terminal EDC yang terhubung.</translation>
    </message>
    <message>
        <source>Paper is present — EDC is ready to print.</source>
        <translation>Kertas tersedia — EDC siap mencetak.</translation>
    </message>
    <message>
        <source>Paper</source>
        <translation>Kertas</translation>
    </message>
    <message>
        <source>Please select an EDC to delete</source>
        <translation>Pilih EDC yang akan dihapus</translation>
    </message>
    <message>
        <source>Please select an EDC to edit</source>
        <translation>Pilih EDC yang akan diubah</translation>
    </message>
    <message>
        <source>Port / Host</source>
        <translation>Port / Host</translation>
    </message>
    <message>
        <source>RRN: %1</source>
        <translation>RRN: %1</translation>
    </message>
    <message>
        <source>Settle All</source>
        <translation>Settle Semua</translation>
    </message>
    <message>
        <source>Settle EDC</source>
        <translation>Settle EDC</translation>
    </message>
    <message>
        <source>Settle</source>
        <translation>Settle</translation>
    </message>
    <message>
        <source>Settled %1 of %2 EDC terminal(s).

Not settled:
%3</source>
        <translation>%1 dari %2 terminal EDC sudah di-settle.

Belum di-settle:
%3</translation>
    </message>
    <message>
        <source>Settlement Failed</source>
        <translation>Settlement Gagal</translation>
    </message>
    <message>
        <source>Settlement complete</source>
        <translation>Settlement selesai</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Test</source>
        <translation>Tes</translation>
    </message>
    <message>
        <source>The EDC service is not running</source>
        <translation>Layanan EDC tidak berjalan</translation>
    </message>
    <message>
        <source>WebSocket</source>
        <translation>WebSocket</translation>
    </message>
    <message>
        <source>Lebar Cetak (chars/line)</source>
        <translation>Lebar Cetak (chars/line)</translation>
    </message>
    <message>
        <source>Thermal = cepat (50 baris/chunk). Dot-Matrix = lambat (15 baris/chunk, cegah putus di receipt panjang). Auto-detect dari lebar cetak kecuali di-override manual.</source>
        <translation>Thermal = cepat (50 baris/chunk). Dot-Matrix = lambat (15 baris/chunk, cegah putus di receipt panjang). Auto-detect dari lebar cetak kecuali di-override manual.</translation>
    </message>
    <message>
        <source>Thermal (cepat)</source>
        <translation>Thermal (cepat)</translation>
    </message>
    <message>
        <source>Dot-Matrix (lambat, anti-putus)</source>
        <translation>Dot-Matrix (lambat, anti-putus)</translation>
    </message>
    <message>
        <source>Tambahan baris kosong sebelum potong. Berguna untuk dot-matrix tanpa auto-cut (default 0).</source>
        <translation>Tambahan baris kosong sebelum potong. Berguna untuk dot-matrix tanpa auto-cut (default 0).</translation>
    </message>
    <message>
        <source> baris</source>
        <translation> baris</translation>
    </message>
    <message>
        <source>Pilih printer dulu sebelum auto-detect.</source>
        <translation>Pilih printer dulu sebelum auto-detect.</translation>
    </message>
    <message>
        <source>Auto-detect hanya untuk printer USB. Pilihan saat ini: %1</source>
        <translation>Auto-detect hanya untuk printer USB. Pilihan saat ini: %1</translation>
    </message>
    <message>
        <source>Printer tidak ada di database (0x%1:0x%2). Set chars/line manual.</source>
        <translation>Printer tidak ada di database (0x%1:0x%2). Set chars/line manual.</translation>
    </message>
    <message>
        <source>Printer dikenali: %1 — %2 chars/line. Klik Save untuk simpan.</source>
        <translation>Printer dikenali: %1 — %2 chars/line. Klik Save untuk simpan.</translation>
    </message>
    <message>
        <source>Not connected yet</source>
        <translation>Belum terhubung</translation>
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
    <name>Tillora::UI::Widgets::TwoFactorWidget</name>
    <message>
        <source>Two-Factor Authentication</source>
        <translation>Autentikasi Dua Faktor</translation>
    </message>
    <message>
        <source>Enter the 6-digit code from your authenticator app</source>
        <translation>Masukkan kode 6 digit dari aplikasi autentikator Anda</translation>
    </message>
    <message>
        <source>Authentication Code</source>
        <translation>Kode Autentikasi</translation>
    </message>
    <message>
        <source>Verify</source>
        <translation>Verifikasi</translation>
    </message>
    <message>
        <source>Verifying...</source>
        <translation>Memverifikasi...</translation>
    </message>
    <message>
        <source>Setup Two-Factor Authentication</source>
        <translation>Atur Autentikasi Dua Faktor</translation>
    </message>
    <message>
        <source>Scan the QR code with your authenticator app, then enter the 6-digit code</source>
        <translation>Pindai kode QR dengan aplikasi autentikator Anda, lalu masukkan kode 6 digit</translation>
    </message>
</context>
<context>
    <name>Tillora::UI::Windows::MainWindow</name>
    <message>
        <source>Window %1</source>
        <translation>Jendela %1</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Berkas</translation>
    </message>
    <message>
        <source>Logout</source>
        <translation>Keluar Akun</translation>
    </message>
    <message>
        <source>Logout from current session</source>
        <translation>Keluar dari sesi saat ini</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Keluar</translation>
    </message>
    <message>
        <source>Exit application</source>
        <translation>Keluar dari aplikasi</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Pengaturan</translation>
    </message>
    <message>
        <source>Application Settings</source>
        <translation>Pengaturan Aplikasi</translation>
    </message>
    <message>
        <source>Configure application settings (Ctrl+,)</source>
        <translation>Atur pengaturan aplikasi (Ctrl+,)</translation>
    </message>
    <message>
        <source>Backend Configuration</source>
        <translation>Konfigurasi Backend</translation>
    </message>
    <message>
        <source>Configure backend server connection and API key (Ctrl+B)</source>
        <translation>Atur koneksi server backend dan API key (Ctrl+B)</translation>
    </message>
    <message>
        <source>Main</source>
        <translation>Utama</translation>
    </message>
    <message>
        <source>Kasir</source>
        <translation>Kasir</translation>
    </message>
    <message>
        <source>Open cashier interface (Ctrl+K)</source>
        <translation>Buka layar kasir (Ctrl+K)</translation>
    </message>
    <message>
        <source>Promotion</source>
        <translation>Promosi</translation>
    </message>
    <message>
        <source>View promotions and discounts (Ctrl+R)</source>
        <translation>Lihat promosi dan diskon (Ctrl+R)</translation>
    </message>
    <message>
        <source>Reports</source>
        <translation>Laporan</translation>
    </message>
    <message>
        <source>Sales Report</source>
        <translation>Laporan Penjualan</translation>
    </message>
    <message>
        <source>View sales report (Ctrl+H)</source>
        <translation>Lihat laporan penjualan (Ctrl+H)</translation>
    </message>
    <message>
        <source>Stock Report</source>
        <translation>Laporan Stok</translation>
    </message>
    <message>
        <source>View stock report (Ctrl+Shift+S)</source>
        <translation>Lihat laporan stok (Ctrl+Shift+S)</translation>
    </message>
    <message>
        <source>Financial Report</source>
        <translation>Laporan Keuangan</translation>
    </message>
    <message>
        <source>View financial report (Ctrl+Shift+F)</source>
        <translation>Lihat laporan keuangan (Ctrl+Shift+F)</translation>
    </message>
    <message>
        <source>Customer Report</source>
        <translation>Laporan Pelanggan</translation>
    </message>
    <message>
        <source>View customer report (Ctrl+Shift+U)</source>
        <translation>Lihat laporan pelanggan (Ctrl+Shift+U)</translation>
    </message>
    <message>
        <source>Product Report</source>
        <translation>Laporan Produk</translation>
    </message>
    <message>
        <source>View product report (Ctrl+Shift+P)</source>
        <translation>Lihat laporan produk (Ctrl+Shift+P)</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Bantuan</translation>
    </message>
    <message>
        <source>User Manual</source>
        <translation>Panduan Pengguna</translation>
    </message>
    <message>
        <source>Open user manual (F1)</source>
        <translation>Buka panduan pengguna (F1)</translation>
    </message>
    <message>
        <source>Keyboard Shortcuts</source>
        <translation>Pintasan Keyboard</translation>
    </message>
    <message>
        <source>View keyboard shortcuts (Ctrl+?)</source>
        <translation>Lihat pintasan keyboard (Ctrl+?)</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Tentang</translation>
    </message>
    <message>
        <source>About Tillora (Ctrl+I)</source>
        <translation>Tentang Tillora (Ctrl+I)</translation>
    </message>
    <message>
        <source>Not authenticated</source>
        <translation>Belum login</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Siap</translation>
    </message>
    <message>
        <source>Authenticated</source>
        <translation>Sudah login</translation>
    </message>
    <message>
        <source>Logged out</source>
        <translation>Sudah keluar</translation>
    </message>
    <message>
        <source>Tillora package version (apt)</source>
        <translation>Versi paket Tillora (apt)</translation>
    </message>
    <message>
        <source>WebSocket: Disabled</source>
        <translation>WebSocket: Nonaktif</translation>
    </message>
    <message>
        <source>WebSocket: Connected</source>
        <translation>WebSocket: Terhubung</translation>
    </message>
    <message>
        <source>WebSocket: Disconnected</source>
        <translation>WebSocket: Terputus</translation>
    </message>
    <message>
        <source>EDC: idle</source>
        <translation>EDC: idle</translation>
    </message>
    <message>
        <source>… detecting</source>
        <translation>… mendeteksi</translation>
    </message>
    <message>
        <source>OK %1</source>
        <translation>OK %1</translation>
    </message>
    <message>
        <source>disconnected</source>
        <translation>terputus</translation>
    </message>
    <message>
        <source>EDC: %1 online (%2)</source>
        <translation>EDC: %1 online (%2)</translation>
    </message>
    <message>
        <source>EDC: detecting %1…</source>
        <translation>EDC: mendeteksi %1…</translation>
    </message>
    <message>
        <source>EDC: %1 offline</source>
        <translation>EDC: %1 offline</translation>
    </message>
    <message>
        <source>Tillora %1</source>
        <translation>Tillora %1</translation>
    </message>
    <message>
        <source>Middleware %1</source>
        <translation>Middleware %1</translation>
    </message>
    <message>
        <source>Transaksi %1</source>
        <translation>Transaksi %1</translation>
    </message>
    <message>
        <source>Transaksi 1</source>
        <translation>Transaksi 1</translation>
    </message>
    <message>
        <source>Quit application</source>
        <translation>Keluar aplikasi</translation>
    </message>
    <message>
        <source>About Tillora</source>
        <translation>Tentang Tillora</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Versi</translation>
    </message>
    <message>
        <source>Keyboard-driven point of sale for minimarkets.</source>
        <translation>Aplikasi kasir minimarket yang dijalankan dengan keyboard.</translation>
    </message>
    <message>
        <source>Tekan F11 untuk show/hide shortcut</source>
        <translation>Tekan F11 untuk show/hide shortcut</translation>
    </message>
    <message>
        <source>Ada update aplikasi. Buka Settings → Application Update.</source>
        <translation>Ada update aplikasi. Buka Settings → Application Update.</translation>
    </message>
    <message>
        <source>Tidak ada EDC terhubung. Colok kabel USB EDC,
atau konfigurasi manual via Settings → EDC Terminal.</source>
        <translation>Tidak ada EDC terhubung. Colok kabel USB EDC,
atau konfigurasi manual via Settings → EDC Terminal.</translation>
    </message>
    <message>
        <source>⟳ Update tersedia: %1</source>
        <translation>⟳ Update tersedia: %1</translation>
    </message>
    <message>
        <source>Laporan Penjualan</source>
        <translation>Laporan Penjualan</translation>
    </message>
    <message>
        <source>Konfirmasi Keluar</source>
        <translation>Konfirmasi Keluar</translation>
    </message>
    <message>
        <source>Apakah Anda yakin ingin keluar dari aplikasi?</source>
        <translation>Apakah Anda yakin ingin keluar dari aplikasi?</translation>
    </message>
    <message>
        <source>Pastikan semua transaksi telah tersimpan.</source>
        <translation>Pastikan semua transaksi telah tersimpan.</translation>
    </message>
    <message>
        <source>Ya, Keluar</source>
        <translation>Ya, Keluar</translation>
    </message>
    <message>
        <source>Batal</source>
        <translation>Batal</translation>
    </message>
    <message>
        <source>not connected yet</source>
        <translation>belum terhubung</translation>
    </message>
    <message>
        <source>EDC: %1 not connected yet</source>
        <translation>EDC: %1 belum terhubung</translation>
    </message>
</context>
<context>
    <name>Tillora::Utils::DisplayLocale</name>
    <message>
        <source>en_US</source>
        <translation>id_ID</translation>
    </message>
</context>
<context>
    <name>Tillora::UI::Dialogs::SessionCloseRecovery</name>
    <message>
        <source>Tutup Sesi Tidak Tercatat</source>
        <translation>Tutup Sesi Tidak Tercatat</translation>
    </message>
    <message>
        <source>Tutup sesi %1 tidak tercatat di server: sesi masih terbuka. Hitung kas lalu tutup sesi lagi dengan F12.</source>
        <translation>Tutup sesi %1 tidak tercatat di server: sesi masih terbuka. Hitung kas lalu tutup sesi lagi dengan F12.</translation>
    </message>
    <message>
        <source>Sesi %1 tidak ditemukan di server; struk setorannya tidak dapat dicetak.</source>
        <translation>Sesi %1 tidak ditemukan di server; struk setorannya tidak dapat dicetak.</translation>
    </message>
    <message>
        <source>tidak ada jawaban</source>
        <translation>tidak ada jawaban</translation>
    </message>
    <message>
        <source>Struk Setoran Tertunda</source>
        <translation>Struk Setoran Tertunda</translation>
    </message>
    <message>
        <source>Tutup sesi %1 belum dapat diperiksa ke server (%2). Diperiksa lagi pada login berikutnya.</source>
        <translation>Tutup sesi %1 belum dapat diperiksa ke server (%2). Diperiksa lagi pada login berikutnya.</translation>
    </message>
    <message>
        <source>Cetak Struk Setoran</source>
        <translation>Cetak Struk Setoran</translation>
    </message>
    <message>
        <source>Sesi %1 sudah ditutup di server, tetapi struk setorannya belum dicetak.</source>
        <translation>Sesi %1 sudah ditutup di server, tetapi struk setorannya belum dicetak.</translation>
    </message>
    <message>
        <source>Setoran tercatat: %1. Cetak struk setoran sekarang?</source>
        <translation>Setoran tercatat: %1. Cetak struk setoran sekarang?</translation>
    </message>
    <message>
        <source>Cetak (Enter)</source>
        <translation>Cetak (Enter)</translation>
    </message>
    <message>
        <source>Nanti (Esc)</source>
        <translation>Nanti (Esc)</translation>
    </message>
    <message>
        <source>Tidak Dicetak</source>
        <translation>Tidak Dicetak</translation>
    </message>
    <message>
        <source>Struk Gagal Dicetak</source>
        <translation>Struk Gagal Dicetak</translation>
    </message>
    <message>
        <source>Struk setoran sesi %1 gagal dicetak. Periksa printer.</source>
        <translation>Struk setoran sesi %1 gagal dicetak. Periksa printer.</translation>
    </message>
    <message>
        <source>Coba Lagi (Enter)</source>
        <translation>Coba Lagi (Enter)</translation>
    </message>
</context>
</TS>
