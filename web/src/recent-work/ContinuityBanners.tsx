interface ContinuityBannersProps {
  selectedHandoffId: number | null;
  newTaskSelected: boolean;
  isThinking: boolean;
  onClearSelection(): void;
  onCancelNewTask(): void;
}

// In the chat view: what the next text message will carry, with the way back to the automatic choice.
export function ContinuityBanners(props: ContinuityBannersProps) {
  return (
    <>
      {props.selectedHandoffId !== null && (
        <section className="vorn-continuity-active" role="status" aria-label="Retomada selecionada">
          <div>
            <strong>Trabalho selecionado</strong>
            <p>Será usado somente na próxima mensagem e não autoriza ações externas.</p>
          </div>
          <button type="button" disabled={props.isThinking} onClick={props.onClearSelection}>
            Voltar ao automático
          </button>
        </section>
      )}
      {props.newTaskSelected && (
        <section className="vorn-continuity-active" role="status" aria-label="Novo trabalho selecionado">
          <div>
            <strong>Novo trabalho</strong>
            <p>A próxima mensagem não retomará contexto anterior.</p>
          </div>
          <button type="button" disabled={props.isThinking} onClick={props.onCancelNewTask}>
            Cancelar
          </button>
        </section>
      )}
    </>
  );
}
