interface UpdateBannerProps {
  version: string;
  onOpen(): void;
}

// In the conversation while an update waits and the settings panel is closed.
export function UpdateBanner({ version, onOpen }: UpdateBannerProps) {
  return (
    <section className="vorn-update-banner" aria-label="Atualização do Tavra Bot disponível" role="status">
      <div>
        <strong>{`Tavra Bot Desktop ${version} está pronto`}</strong>
        <span>A atualização é assinada e mantém sua conversa atual.</span>
      </div>
      <button type="button" onClick={onOpen}>
        Ver atualização
      </button>
    </section>
  );
}
